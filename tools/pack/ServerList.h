#pragma once
// The server list "version/version_android_<appVersion>.json" of the update service. A build
// merges into an existing list instead of replacing it, so modules built one at a time end up in
// one list: Hall sets "app_version" and "res_version", every other module its entry of "games".
// A rollout in progress ("rollout", see the shell's startup/Rollout.h) is ended or carried by a
// build of Hall only as the update says.
// Every list written carries "publish_sequence", one more than the list it replaces (1 for the
// first), so a device that verified a list can tell an older copy of it from a newer one.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/bundle/BundleResult.h"

namespace quill::pack {

struct ServerListFields {
  std::optional<std::string> appDownload;  // "app_download"
  std::optional<std::string> verifying;    // "verifying"
  std::optional<std::string> logserver;    // "logserver"
  std::optional<std::string> serverlist;   // "serverlist"
};

// What a build of Hall does to a rollout in progress.
enum class RolloutChoice {
  End,    // the new version goes to every device ("res_version"); the rollout member goes
  Carry,  // the new version takes the rollout's place at its share; "res_version" stays
};

struct ServerListUpdate {
  std::string appVersion;
  std::map<std::string, std::string> moduleVersions;  // module -> resource version
  ServerListFields fields;
  std::optional<RolloutChoice> rollout;  // needed for Hall while the list holds a rollout
};

std::filesystem::path ServerListPath(const std::filesystem::path& serverRoot, const std::string& appVersion);

inline constexpr const char* kPublishSequenceMember = "publish_sequence";

// Reads the list at `path` if there is one (it must be a JSON object), applies `update` and
// returns the new list's text: keys sorted, "games" sorted by name, the next publish sequence.
platform::BundleResult<std::string> MergeServerList(const std::filesystem::path& path,
                                                    const ServerListUpdate& update);

// Sets the list's publish sequence to one more than it holds (1 when it holds none).
void AdvancePublishSequence(nlohmann::json& list);

// The list at `path`, an empty object when there is none; an error when it is no JSON object.
platform::BundleResult<nlohmann::json> ReadServerList(const std::filesystem::path& path);

// Whether the list at `path` has a detached signature (which shells with a key require).
bool ServerListSigned(const std::filesystem::path& path);

// The rollout member of `list` when it names a candidate: its version and share.
struct Rollout {
  std::string version;
  int percent = 0;
};
std::optional<Rollout> RolloutIn(const nlohmann::json& list);

}  // namespace quill::pack
