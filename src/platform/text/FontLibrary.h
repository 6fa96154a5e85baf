#pragma once
// Where the UI's fonts come from: the default UI font file, found at run time, and the fonts opened
// from it, one per pixel size, kept for the life of the library.
//
// The default font is looked up in this order:
//   1. the environment variable QUILL_FONT, when set (a path to a TrueType file; if that file
//      cannot be opened, the lookup fails rather than silently using another font)
//   2. the Debian font packages' files: DejaVu Sans (fonts-dejavu-core), then Liberation Sans and
//      FreeSans as they are installed on Debian
// When none is found, every request fails with one text that names the package to install and the
// paths looked at, so the reason reaches the log at once.
//
// Default() is the process-wide library. Main thread only (see Font).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/Font.h"

namespace quill::platform::text {

class FontLibrary {
 public:
  // A library over the default font file (found as above).
  FontLibrary();
  // A library over one given font file (no lookup).
  explicit FontLibrary(std::string fontPath);

  static FontLibrary& Default();

  // The font file in use, or nullopt when none was found.
  const std::optional<std::string>& FontPath() const { return path_; }
  // The font at `pixelSize` (raised to at least 1), or null with Error() saying why.
  Font* Get(int pixelSize);
  // Why the last Get failed (empty after a success).
  const std::string& Error() const { return error_; }

  // Measures a block of text at `pixelSize`; nullopt (and Error()) without a font.
  std::optional<TextSize> Measure(std::string_view text, int pixelSize);

  // The candidate files of step 2, in order.
  static const std::vector<std::string>& SystemCandidates();

 private:
  std::optional<std::string> path_;
  std::string lookupError_;
  std::map<int, std::unique_ptr<Font>> fonts_;
  std::string error_;
};

}  // namespace quill::platform::text
