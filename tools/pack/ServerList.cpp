/*
 * Folds a build's new versions and settings into the server list of one application version and
 * hands back the text to publish. MergeServerList guards Merge, which starts from what
 * ReadServerList finds, sets the module versions, then the optional fields, and advances the
 * publish sequence last. Nothing here writes to disk, so the caller has to store the returned
 * text.
 */
#include "pack/ServerList.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "assetbundles/BundleNaming.h"
#include "assetbundles/ServiceLimits.h"
#include "pack/PackFiles.h"
#include "platform/bundle/DetachedSignature.h"
#include "platform/BoundedJson.h"

namespace quill::pack {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::BundleErrorKind;
using platform::MakeBundleError;

fs::path ServerListPath(const fs::path& serverRoot, const std::string& appVersion) {
  return serverRoot / "version" / ("version_android_" + appVersion + ".json");
}

platform::BundleResult<json> ReadServerList(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return json::object();
  auto bytes = ReadFileBytes(path);
  if (!bytes) return bytes.Error();
  // The default reason, for text that parses but holds, say, an array.
  std::string why = "not a JSON object";
  // A failed parse becomes a null value, so the one is_object test below covers both unreadable
  // text and the wrong type.
  json list = platform::ParseBoundedJson(AsText(*bytes), kMaxServiceListBytes, &why).value_or(json());
  if (!list.is_object()) {
    return MakeBundleError(BundleErrorKind::BadFormat, path.string() + " is " + why + "; not replaced");
  }
  return list;
}

bool ServerListSigned(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path.string() + std::string(platform::kSignatureSuffix), ec);
}

std::optional<Rollout> RolloutIn(const json& list) {
  const auto rollout = list.find("rollout");
  if (rollout == list.end() || !rollout->is_object()) return std::nullopt;
  const auto version = rollout->find("res_version");
  if (version == rollout->end() || !version->is_string()) return std::nullopt;
  // A missing or non-integer share counts as 0 and still yields a rollout, while a missing
  // "res_version" yields none.
  const auto percent = rollout->find("percent");
  return Rollout{version->get<std::string>(),
                 percent != rollout->end() && percent->is_number_integer() ? percent->get<int>() : 0};
}

namespace {

// Changes only "res_version" of an existing entry, so its other members survive; a "games" member
// that is no array is replaced by an empty one first.
void SetGame(json& list, const std::string& module, const std::string& version) {
  if (!list.contains("games") || !list["games"].is_array()) list["games"] = json::array();
  json& games = list["games"];
  auto it = std::find_if(games.begin(), games.end(), [&](const json& game) {
    return game.is_object() && game.value("name", std::string()) == module;
  });
  if (it != games.end()) {
    (*it)["res_version"] = version;
  } else {
    games.push_back({{"name", module}, {"res_version", version}});
  }
  // The comparison reads the name of both entries, so an entry that is no object makes it throw;
  // MergeServerList turns that into an error.
  std::stable_sort(games.begin(), games.end(), [](const json& a, const json& b) {
    return a.value("name", std::string()) < b.value("name", std::string());
  });
}

void SetIfGiven(json& list, const char* key, const std::optional<std::string>& value) {
  if (value) list[key] = *value;
}

platform::BundleResult<std::string> Merge(const fs::path& path, const ServerListUpdate& update) {
  auto list = ReadServerList(path);
  if (!list) return list.Error();
  for (const auto& [module, version] : update.moduleVersions) {
    if (module == AssetsHallFolderName) {
      (*list)["app_version"] = update.appVersion;
      // With "res_version" 1.0 and a rollout of 1.1 at 10 percent, carrying a build of 1.2 leaves
      // 1.0 published and offers 1.2 at 10 percent. Without a rollout object to carry, the version
      // is published directly.
      if (update.rollout == RolloutChoice::Carry && list->contains("rollout") && (*list)["rollout"].is_object()) {
        (*list)["rollout"]["res_version"] = version;
        continue;
      }
      (*list)["res_version"] = version;
      if (update.rollout == RolloutChoice::End) list->erase("rollout");
    } else {
      SetGame(*list, module, version);
    }
  }
  // A field that is not given keeps the value the list already has.
  SetIfGiven(*list, "app_download", update.fields.appDownload);
  SetIfGiven(*list, "verifying", update.fields.verifying);
  SetIfGiven(*list, "logserver", update.fields.logserver);
  SetIfGiven(*list, "serverlist", update.fields.serverlist);
  AdvancePublishSequence(*list);
  return list->dump(2) + "\n";
}

}  // namespace

void AdvancePublishSequence(json& list) {
  const auto it = list.find(kPublishSequenceMember);
  const int64_t previous = it != list.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
  // A stored 7 becomes 8; a missing, non-integer or negative number becomes 1.
  list[kPublishSequenceMember] = std::max<int64_t>(previous, 0) + 1;
}

platform::BundleResult<std::string> MergeServerList(const fs::path& path, const ServerListUpdate& update) {
  try {
    return Merge(path, update);
  } catch (const json::exception& e) {  // an existing list with members of unexpected types
    return MakeBundleError(BundleErrorKind::BadFormat, path.string() + ": " + e.what());
  }
}

}  // namespace quill::pack
