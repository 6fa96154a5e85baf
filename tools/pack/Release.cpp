/*
 * Lists, promotes, rolls back and halts releases by editing the JSON server list of one
 * application version. The three changing commands share a path: OpenList loads the list, the
 * command edits it in memory, and Save writes it and then adds the history entry. A refusal before
 * Save therefore leaves the server as it was. Rollback depends on the "previous" value that
 * promotions leave in the history.
 */
#include "pack/Release.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "assetbundles/BundleNaming.h"
#include "pack/PackFiles.h"
#include "pack/Publishing.h"
#include "pack/ServerList.h"
#include "pack/ServiceFiles.h"
#include "pack/SigningKey.h"

namespace quill::pack {

namespace fs = std::filesystem;
using nlohmann::json;
using Lines = std::vector<std::string>;

namespace {

const std::string kHall(AssetsHallFolderName);
platform::BundleError Fail(std::string message) { return PackFailure(std::move(message)).Error(); }

// A missing member and one that is not a string both give an empty string, so callers need one
// test for either.
std::string Text(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The server list of the application version with its place on the service.
struct ListFile {
  fs::path path;
  // The list's path within the service, passed on when the file is written and shown by
  // ReleaseList.
  std::string servicePath;
  json list;
  // Whether the list was signed when it was opened; Save then insists on a key.
  bool signedNow = false;
};

// The application version is checked first because it becomes part of the file name. A missing
// list is an error here: these commands change an existing list and do not start one.
BundleResult<ListFile> OpenList(const ReleaseOptions& options) {
  if (!ParseVersion(options.appVersion))
    return Fail("--app-version " + options.appVersion + " is no version");
  ListFile file;
  file.path = ServerListPath(options.serverRoot, options.appVersion);
  file.servicePath = "version/version_android_" + options.appVersion + ".json";
  if (!fs::exists(file.path))
    return Fail("no server list " + file.path.string() + " (publish a build first)");
  auto list = ReadServerList(file.path);
  if (!list) return list.Error();
  file.list = std::move(*list);
  file.signedNow = ServerListSigned(file.path);
  return file;
}

// The new list under the next publish sequence with its signatures (ServiceFiles.h), then the
// history entry.
BundleStatus Save(const ReleaseOptions& options, ListFile& file, json entry) {
  // The key is read before anything is written, so an unreadable key changes nothing. It stays
  // empty for a list that is unsigned and is to remain so.
  std::optional<SigningKey> key;
  if (options.signingKey) {
    auto read = SigningKey::ReadPem(*options.signingKey);
    if (!read) return read.Error();
    key = std::move(*read);
  } else if (file.signedNow) {
    return Fail(file.path.string() + " is signed: give --sign KEY, the shell refuses an unsigned list");
  }
  // Must come before the dump, so that the new sequence is part of the bytes that are written and
  // signed.
  AdvancePublishSequence(file.list);
  const std::string text = file.list.dump(2) + "\n";
  if (auto s = WriteServiceFile(file.path, file.servicePath, AsBytes(text), key ? &*key : nullptr); !s) return s;
  // Records the version published after the change, which can differ from the entry's "version",
  // as in a partial rollout.
  entry["res_version"] = Text(file.list, "res_version");
  return AppendReleaseHistory(options.serverRoot, options.appVersion, std::move(entry));
}

// False for equal versions and also when either text is no version, so a false result does not
// mean that `a` is newer.
bool Older(const std::string& a, const std::string& b) {
  const auto x = ParseVersion(a);
  const auto y = ParseVersion(b);
  return x && y && *x < *y;
}

// Leaves out the parts an entry lacks. After the time, a promotion to 20 % reads "promote 1.4.2 at
// 20 %  (published: 1.4.1)", while a halt has neither version nor percentage.
std::string Describe(const json& entry) {
  std::string line = Text(entry, "time") + "  " + Text(entry, "action");
  if (const std::string m = Text(entry, "module"); !m.empty()) line += " " + m;
  if (const std::string v = Text(entry, "version"); !v.empty()) line += " " + v;
  if (const auto p = entry.find("percent"); p != entry.end() && p->is_number_integer()) {
    line += " at " + std::to_string(p->get<int>()) + " %";
  }
  return line + "  (published: " + Text(entry, "res_version") + ")";
}

}  // namespace

BundleResult<Lines> ReleaseList(const ReleaseOptions& options) {
  auto file = OpenList(options);
  if (!file) return file.Error();
  const json& list = file->list;
  Lines lines{file->servicePath + (file->signedNow ? " (signed)" : " (not signed)"),
              "  published: " + Text(list, "res_version")};
  if (const auto r = list.find("rollout"); r != list.end() && r->is_object()) {
    lines.push_back("  rollout:   " + Text(*r, "res_version") + " at " +
                    std::to_string(r->value("percent", 0)) + " %");
  }
  lines.push_back(std::string("  halted:    ") + (list.value("halt", false) ? "yes" : "no"));
  std::vector<std::string> versions;
  std::error_code ec;
  // With the error code, a missing folder gives an empty loop instead of an exception. A folder is
  // listed when it holds the Hall manifest bundle.
  for (const auto& dir : fs::directory_iterator(options.serverRoot / "Android" / kHall, ec)) {
    if (dir.is_directory() && fs::exists(dir.path() / (kHall + "_AB")))
      versions.push_back(dir.path().filename().string());
  }
  // Orders by number first, so 1.9.0 comes before 1.10.0. Versions equal in their first three
  // fields fall back to text order, which puts 1.4.2 before 1.4.2.17.
  std::sort(versions.begin(), versions.end(), [](const std::string& a, const std::string& b) {
    return Older(a, b) || (!Older(b, a) && a < b);
  });
  std::string on = "  on the server:";
  for (const std::string& v : versions) on += " " + v;
  lines.push_back(on);
  auto history = ReadReleaseHistory(options.serverRoot, options.appVersion);
  if (!history) return history.Error();
  lines.push_back("history:");
  for (const json& entry : *history) lines.push_back("  " + Describe(entry));
  return lines;
}

// Every check runs before Save, and edits made until then touch the copy in memory alone.
BundleResult<Lines> ReleasePromote(const ReleaseOptions& options, const std::string& version, int percent) {
  auto file = OpenList(options);
  if (!file) return file.Error();
  if (!ParseVersion(version)) return Fail(version + " is no version");
  if (percent < 1 || percent > 100) return Fail("--percent must be 1 to 100");
  const fs::path manifest = options.serverRoot / "Android" / kHall / version / (kHall + "_AB");
  if (!fs::exists(manifest)) return Fail(version + " is not on the server (no " + manifest.string() + ")");
  json& list = file->list;
  // A copy taken before "res_version" is overwritten; it becomes "previous" in the history entry,
  // which a later rollback reads.
  const std::string published = Text(list, "res_version");
  // The published version itself passes, so promoting it again at 100 % can lift a halt.
  if (Older(version, published)) {
    return Fail(version + " is older than the published " + published +
                "; devices never move to older content, publish the fix as a new version");
  }
  Lines lines;
  if (percent == 100) {
    list["res_version"] = version;
    // A rollout left in the list would keep offering its version beside the one now published to
    // all.
    list.erase("rollout");
    lines.push_back("published " + version + " to every device (was " + published + ")");
  } else {
    if (version == published) return Fail(version + " is published to every device already");
    // Replaces any rollout in progress, so raising 10 to 50 % is a second promotion of the same
    // version. "res_version" stays as it is for the other devices.
    list["rollout"] = {{"res_version", version}, {"percent", percent}};
    lines.push_back("rolling out " + version + " to " + std::to_string(percent) +
                    " % of the devices; the others stay on " + published);
  }
  list.erase("halt");
  if (auto s =
          Save(options, *file,
               {{"action", "promote"}, {"version", version}, {"percent", percent}, {"previous", published}});
      !s) {
    return s.Error();
  }
  return lines;
}

// A rollout is stopped first, and the published version stays; going back from that one takes a
// second call. Neither case touches the halt flag.
BundleResult<Lines> ReleaseRollback(const ReleaseOptions& options) {
  auto file = OpenList(options);
  if (!file) return file.Error();
  json& list = file->list;
  const std::string published = Text(list, "res_version");
  Lines lines;
  if (const auto r = list.find("rollout"); r != list.end()) {
    // A "rollout" member that is no object is removed as well, with an empty candidate name.
    const std::string candidate = r->is_object() ? Text(*r, "res_version") : std::string();
    list.erase("rollout");
    lines.push_back("stopped the rollout of " + candidate + "; devices not on it stay on " + published);
    if (auto s = Save(options, *file, {{"action", "rollback"}, {"version", candidate}}); !s) return s.Error();
    return lines;
  }
  // The version that the last publication of the published one replaced.
  auto history = ReadReleaseHistory(options.serverRoot, options.appVersion);
  if (!history) return history.Error();
  // If 1.4.2 was promoted to all over 1.4.1, this gives 1.4.1. Rollback entries are not
  // publications, so the next rollback looks for what 1.4.1 had replaced and goes back one step
  // further.
  const std::optional<std::string> replaced = VersionReplacedBy(*history, published);
  if (!replaced) return Fail("nothing to roll back: the history holds no publication of " + published +
                             " that replaced another version");
  const std::string& previous = *replaced;
  list["res_version"] = previous;
  lines.push_back("published " + previous + " again in place of " + published + "; devices that run " +
                  published + " keep it until a newer version is published");
  // "version" names the version withdrawn; Save adds the one published instead as "res_version".
  if (auto s = Save(options, *file, {{"action", "rollback"}, {"version", published}}); !s) return s.Error();
  return lines;
}

// Sets the flag and leaves the published version and any rollout in the list. ReleasePromote is
// the command here that clears it.
BundleResult<Lines> ReleaseHalt(const ReleaseOptions& options) {
  auto file = OpenList(options);
  if (!file) return file.Error();
  file->list["halt"] = true;
  if (auto s = Save(options, *file, {{"action", "halt"}}); !s) return s.Error();
  return Lines{"halted: devices stay on what they run until the next promote"};
}

}  // namespace quill::pack
