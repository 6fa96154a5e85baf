#pragma once
// The server list "version/version_android_<appVersion>.json" of the update service. A build
// merges into an existing list instead of replacing it, so modules built one at a time end up in
// one list: Hall sets "app_version" and "res_version", every other module its entry of "games".
#include <filesystem>
#include <map>
#include <optional>
#include <string>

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

// Reads the list at `path` if there is one (it must be a JSON object), applies `update` and writes
// it back, keys sorted and "games" sorted by name.
platform::BundleStatus MergeServerList(const std::filesystem::path& path, const ServerListUpdate& update);

}  // namespace quill::pack
