/*
 * Looks for the UI font file once, when the library is constructed, and opens it on demand for
 * each pixel size. The search leaves either a path or an error text, which Get returns to on every
 * call without searching again. Opened fonts are owned by the map, so the pointers Get hands out
 * stay valid as long as the library.
 */
#include "platform/text/FontLibrary.h"

#include <cstdlib>
#include <filesystem>

namespace quill::platform::text {

namespace {

struct Lookup {
  std::optional<std::string> path;
  std::string error;
};

Lookup FindDefaultFont() {
  // An empty QUILL_FONT counts as unset and falls through to the system candidates.
  if (const char* chosen = std::getenv("QUILL_FONT"); chosen != nullptr && *chosen != '\0') {
    std::error_code ec;
    if (std::filesystem::is_regular_file(chosen, ec)) return {chosen, ""};
    return {std::nullopt, std::string("QUILL_FONT names ") + chosen + ", which is not a font file"};
  }
  std::string looked;
  for (const std::string& candidate : FontLibrary::SystemCandidates()) {
    // With an error code the check does not throw; a path that cannot be examined counts as
    // absent.
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return {candidate, ""};
    looked += (looked.empty() ? "" : ", ") + candidate;
  }
  return {std::nullopt,
          "no UI font found: install the Debian package fonts-dejavu-core (scripts/setup.sh does) "
          "or set QUILL_FONT to a TrueType file; looked for " + looked};
}

}  // namespace

const std::vector<std::string>& FontLibrary::SystemCandidates() {
  static const std::vector<std::string> candidates = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
      "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
  };
  return candidates;
}

FontLibrary::FontLibrary() {
  Lookup found = FindDefaultFont();
  path_ = std::move(found.path);
  lookupError_ = std::move(found.error);
}

FontLibrary::FontLibrary(std::string fontPath) : path_(std::move(fontPath)) {}

FontLibrary& FontLibrary::Default() {
  static FontLibrary library;
  return library;
}

Font* FontLibrary::Get(int pixelSize) {
  // Clamped before the map lookup, so sizes -3, 0 and 1 share the entry for 1.
  pixelSize = pixelSize < 1 ? 1 : pixelSize;
  if (!path_) {
    error_ = lookupError_;
    return nullptr;
  }
  if (auto it = fonts_.find(pixelSize); it != fonts_.end()) {
    error_.clear();
    return it->second.get();
  }
  // A failed open is not remembered, so the next Get for this size tries the file again.
  auto opened = Font::Open(*path_, pixelSize);
  if (auto* why = std::get_if<std::string>(&opened)) {
    error_ = *why;
    return nullptr;
  }
  error_.clear();
  Font* font = std::get<std::unique_ptr<Font>>(opened).get();
  fonts_[pixelSize] = std::move(std::get<std::unique_ptr<Font>>(opened));
  return font;
}

std::optional<TextSize> FontLibrary::Measure(std::string_view text, int pixelSize) {
  Font* font = Get(pixelSize);
  if (font == nullptr) return std::nullopt;
  return font->Measure(text);
}

}  // namespace quill::platform::text
