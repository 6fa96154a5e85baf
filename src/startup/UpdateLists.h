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

// The body trimmed and parsed within kMaxServiceListBytes and the JSON depth limit; nullopt when it
// is empty, past a limit or not a JSON object, with the reason in `*why` when given.
std::optional<nlohmann::json> ParseServerList(std::string_view body, std::string* why = nullptr);

// Why the list cannot be applied, or nullopt when it can: its "res_version" becomes part of every
// download path, so a non-empty one must be one safe path component (no "/", "\\", "..", NUL).
std::optional<std::string> ServerListProblem(const nlohmann::json& list);

// Applies the members in the order "serverlist", "verifying", "logserver", "app_version",
// "res_version", "app_download": the three endpoints take any text, also empty; the versions and
// the download address only non-empty ones. A number counts as its decimal text.
void ApplyServerList(const nlohmann::json& list, ServerVersions& versions);

// The largest bundle size a size list may give; a larger or negative one is refused.
inline constexpr int64_t kMaxListedBundleSize = int64_t{1} << 32;  // 4 GiB

// Bundle name -> size. Empty lines, lines without a comma and sizes that are no integer are logged
// (the size then counts 0); a size outside 0..kMaxListedBundleSize is logged and its line left
// out. Reading never fails.
std::map<std::string, int64_t, std::less<>> ReadSizeList(std::string_view text);

}  // namespace quill
