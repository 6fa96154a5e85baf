#pragma once
// The two lists the update service publishes, read as the update check and the resource download
// read them.
//   Server list "version/version_android_<app>.json": a JSON object whose members set the server
//   versions and the endpoints (ApplyServerList).
//   Size list "assetbundls_size.bytes": "<bundle name>,<size>" lines (ReadSizeList).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quill {

struct ServerVersions {
  std::string appVersion;  // serverAppVersion
  std::string resVersion;  // serverResVersion
};

// The body trimmed and parsed; nullopt when it is empty or not a JSON object.
std::optional<nlohmann::json> ParseServerList(std::string_view body);

// Applies the members in the order "serverlist", "verifying", "logserver", "app_version",
// "res_version", "app_download": the three endpoints take any text, also empty; the versions and
// the download address only non-empty ones. A number counts as its decimal text.
void ApplyServerList(const nlohmann::json& list, ServerVersions& versions);

// Bundle name -> size. Empty lines, lines without a comma and sizes that are no integer are logged
// (the size then counts 0); reading never fails.
std::map<std::string, int64_t, std::less<>> ReadSizeList(std::string_view text);

}  // namespace quill
