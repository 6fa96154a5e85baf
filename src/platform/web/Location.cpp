/*
 * Sorts a location text by its prefix and turns it into either a network address or a file path.
 * Both URL forms are parsed by libcurl's URL functions and read back part by part, while a plain
 * absolute path is taken over without parsing. Failures come back as the string alternative of the
 * result, not as exceptions.
 */
#include "platform/web/Location.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace quill::platform {

namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Owns text allocated by curl_url_get, which must go back through curl_free; the destructor does
// this on each way out of Part, and a null pointer is fine.
struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
           // Only the text's side is lowered, so `prefix` must be given in lower case.
           return p == std::tolower(static_cast<unsigned char>(t));
         });
}

// One part of a parsed URL; empty when the URL has no such part.
std::string Part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  CurlText out;
  if (curl_url_get(url, part, &out.text, flags) != CURLUE_OK || out.text == nullptr) return {};
  return out.text;
}

std::string Malformed(std::string_view text) { return "malformed URL: " + std::string(text); }

std::variant<Location, std::string> ParseNetwork(std::string_view text) {
  UrlHandle url(curl_url());
  // libcurl needs a NUL-terminated string, which a string_view does not promise.
  const std::string copy(text);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) {
    return Malformed(text);
  }
  std::string host = Part(url.get(), CURLUPART_HOST);
  if (host.empty()) return Malformed(text);
  // The URL is read back from the parsed handle, so the stored form is libcurl's, not the caller's
  // spelling.
  return Location(NetworkLocation{Part(url.get(), CURLUPART_URL), std::move(host)});
}

std::variant<Location, std::string> ParseFileUrl(std::string_view text) {
  UrlHandle url(curl_url());
  const std::string copy(text);
  // PATH_AS_IS keeps "/a/../b" as written; libcurl would otherwise resolve the dot segments
  // itself.
  const unsigned flags = CURLU_ALLOW_SPACE | CURLU_PATH_AS_IS;
  if (!url || curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), flags) != CURLUE_OK) {
    return Malformed(text);
  }
  // Decoding refuses an encoded NUL, so the path is always a proper file-system name.
  std::string path = Part(url.get(), CURLUPART_PATH, CURLU_URLDECODE);
  if (path.empty() || path.find('\0') != std::string::npos) return Malformed(text);
  return Location(FileLocation{std::move(path)});
}

}  // namespace

std::variant<Location, std::string> ParseLocation(std::string_view text) {
  // This has to come first, because front() below is undefined on an empty view.
  if (text.empty()) return std::string("empty location");
  if (StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://")) {
    return ParseNetwork(text);
  }
  if (StartsWithNoCase(text, "file://")) return ParseFileUrl(text);
  if (text.front() == '/') {
    if (text.find('\0') != std::string_view::npos) return Malformed(text);
    return Location(FileLocation{std::string(text)});
  }
  return "unsupported location: " + std::string(text) +
         " (expected http://, https://, file:// or an absolute path)";
}

}  // namespace quill::platform
