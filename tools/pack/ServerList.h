#pragma once
// The server list "version/version_android_<appVersion>.json" of the update service. A build
// merges into an existing list instead of replacing it, so modules built one at a time end up in
// one list: Hall sets "app_version" and "res_version", every other module its entry of "games".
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

struct ServerListUpdate {
  std::string appVersion;
  std::map<std::string, std::string> moduleVersions;  // module -> resource version
  ServerListFields fields;
};

std::filesystem::path ServerListPath(const std::filesystem::path& serverRoot, const std::string& appVersion);

inline constexpr const char* kPublishSequenceMember = "publish_sequence";

// Reads the list at `path` if there is one (it must be a JSON object), applies `update` and
// returns the new list's text: keys sorted, "games" sorted by name, the next publish sequence.
platform::BundleResult<std::string> MergeServerList(const std::filesystem::path& path,
                                                    const ServerListUpdate& update);

// Sets the list's publish sequence to one more than it holds (1 when it holds none).
void AdvancePublishSequence(nlohmann::json& list);

}  // namespace quill::pack
