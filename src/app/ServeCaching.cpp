/*
 * Picks the Cache-Control value for an answer from its status and the shape of its path, and has
 * the HTTP server attach it. CacheControlFor tests from the strictest case down, so order matters:
 * status first, then paths with "..", then the immutable shapes, then the server lists.
 * SendCacheControl hooks it in for the given server.
 */
#include "app/ServeCaching.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

namespace quill::app {

namespace {

constexpr std::string_view kImmutable = "public, max-age=31536000, immutable";
constexpr std::string_view kRevalidate = "no-cache";
constexpr std::string_view kNever = "no-store";

// "<name>.<16 lower-case hex>.sig".
bool IsContentNamedSignature(std::string_view name) {
  constexpr std::string_view suffix = ".sig";
  constexpr size_t hexLength = 16;
  // The shortest match has 4 + 16 + 2 = 22 characters, the 2 being one name character and a dot.
  // This also keeps the subtractions below from wrapping.
  if (!name.ends_with(suffix) || name.size() < suffix.size() + hexLength + 2) return false;
  const std::string_view hex = name.substr(name.size() - suffix.size() - hexLength, hexLength);
  const bool allHex = std::all_of(hex.begin(), hex.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
  });
  return allHex && name[name.size() - suffix.size() - hexLength - 1] == '.';
}

// "Android/<module>/<version>/<file...>".
bool IsVersionedContent(std::string_view path) {
  if (!path.starts_with("Android/")) return false;
  // "Android/ui/7/a.bin" has 3 slashes and matches; "Android/ui/7" has 2 and does not.
  return std::count(path.begin(), path.end(), '/') >= 3;
}

bool IsServerList(std::string_view path) {
  if (!path.starts_with("version/version_android_")) return false;
  return path.ends_with(".json") || path.ends_with(".json.sig");
}

}  // namespace

std::string CacheControlFor(std::string_view path, int status) {
  if (status != 200) return std::string(kNever);
  while (path.starts_with('/')) path.remove_prefix(1);
  // With ".." in it, the text no longer tells which file is meant.
  if (path.find("..") != std::string_view::npos) return std::string(kRevalidate);
  const std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  if (IsVersionedContent(path) || IsContentNamedSignature(name)) return std::string(kImmutable);
  if (IsServerList(path)) return "public, max-age=" + std::to_string(kListMaxAgeSeconds);
  return std::string(kRevalidate);
}

void SendCacheControl(httplib::Server& server) {
  // This runs once the status is settled and before the headers are written.
  server.set_post_routing_handler([](const httplib::Request& request, httplib::Response& response) {
    response.set_header("Cache-Control", CacheControlFor(request.path, response.status));
  });
}

}  // namespace quill::app
