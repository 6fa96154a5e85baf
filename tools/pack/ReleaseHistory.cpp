/*
 * Keeps the release history of an application version as one JSON array, oldest entry first.
 * Appending reads the whole array, adds a time-stamped entry and writes the file anew. The two
 * queries work on an array the caller has already read, and both count "build" and "promote"
 * entries as publications.
 */
#include "pack/ReleaseHistory.h"

#include <chrono>
#include <ctime>

#include "assetbundles/BundleNaming.h"
#include "pack/PackFiles.h"
#include "platform/BoundedJson.h"

namespace quill::pack {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The largest history read; it grows by a short entry a publication.
constexpr size_t kMaxHistoryBytes = size_t{64} << 20;

// Also works on an entry that is no object: find() then gives end(), and the result is empty.
std::string Text(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string NowUtc() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  // The format below gives 20 characters for a four-digit year, plus the terminator.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Rollbacks and halts do not count, so a version that came back through a rollback is traced to
// its original publication.
bool Publishes(const json& entry) {
  const std::string action = Text(entry, "action");
  return entry.is_object() && (action == "build" || action == "promote");
}

// Entries without a module are Hall's.
std::string ModuleOf(const json& entry) {
  const std::string module = Text(entry, "module");
  return module.empty() ? std::string(AssetsHallFolderName) : module;
}

}  // namespace

fs::path ReleaseHistoryPath(const fs::path& serverRoot, const std::string& appVersion) {
  return serverRoot / "release" / ("history_android_" + appVersion + ".json");
}

// A missing file is an empty history, as before the first entry. A file that cannot be parsed or
// holds no array is an error, so an append stops there and does not overwrite it.
platform::BundleResult<json> ReadReleaseHistory(const fs::path& serverRoot, const std::string& appVersion) {
  const fs::path path = ReleaseHistoryPath(serverRoot, appVersion);
  std::error_code ec;
  if (!fs::exists(path, ec)) return json::array();
  auto bytes = ReadFileBytes(path);
  if (!bytes) return bytes.Error();
  std::string why = "not a JSON array";
  json history = platform::ParseBoundedJson(AsText(*bytes), kMaxHistoryBytes, &why).value_or(json());
  if (!history.is_array()) {
    return platform::MakeBundleError(platform::BundleErrorKind::BadFormat,
                                     path.string() + " cannot be read (" + why + "); not replaced");
  }
  return history;
}

platform::BundleStatus AppendReleaseHistory(const fs::path& serverRoot, const std::string& appVersion,
                                            json entry) {
  auto history = ReadReleaseHistory(serverRoot, appVersion);
  if (!history) return history.Error();
  // Replaces any "time" the caller has set.
  entry["time"] = NowUtc();
  history->push_back(std::move(entry));
  return WriteTextAtomic(ReleaseHistoryPath(serverRoot, appVersion), history->dump(2) + "\n");
}

// Searches from the newest entry back for a full publication of `published` in Hall.
std::optional<std::string> VersionReplacedBy(const json& history, const std::string& published) {
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    if (!Publishes(*it) || ModuleOf(*it) != AssetsHallFolderName || Text(*it, "version") != published) continue;
    const auto percent = it->find("percent");
    // An entry without a percentage counts as full. One at 20 % is passed over, since it left
    // "res_version" alone and replaced nothing.
    if (percent != it->end() && !(percent->is_number_integer() && percent->get<int>() == 100)) continue;
    // With 1.4.2 promoted over 1.4.1 and later promoted again over itself, the newer entry has
    // 1.4.2 here and is skipped, and the older one gives 1.4.1.
    const std::string previous = Text(*it, "previous");
    // A promotion of the version already published (the way out of a halt) replaced nothing.
    if (!previous.empty() && previous != published) return previous;
  }
  return std::nullopt;
}

// Unlike VersionReplacedBy, this ignores the percentage: a promotion to 1 % has already offered
// the version to some devices.
bool EverOffered(const json& history, const std::string& module, const std::string& version) {
  for (const json& entry : history) {
    if (Publishes(entry) && ModuleOf(entry) == module && Text(entry, "version") == version) return true;
  }
  return false;
}

}  // namespace quill::pack
