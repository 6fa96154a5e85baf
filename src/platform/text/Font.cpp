/*
 * Opens a font at a pixel size, measures text with it, renders a line into a map of alpha values
 * and breaks text into lines. Measure and WrapLines both split at line breaks first and then rely
 * on LineWidth, so measuring and wrapping agree on widths. The split and wrapped lines are views
 * into the caller's text, which must outlive them.
 */
#include "platform/text/Font.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstring>

namespace quill::platform::text {

namespace {
// The rasteriser's library is reference-counted: each open font holds one reference.
struct TtfReference {
  bool ok = TTF_Init() == 0;
  ~TtfReference() {
    if (ok) TTF_Quit();
  }
};
}  // namespace

// The destructor body closes the font before the library member is destroyed, so the rasteriser is
// still running at that point. Keep the closing here and the reference as a member.
struct Font::Handle {
  TtfReference library;
  TTF_Font* font = nullptr;
  ~Handle() {
    if (font != nullptr) TTF_CloseFont(font);
  }
};

std::variant<std::unique_ptr<Font>, std::string> Font::Open(const std::string& path, int pixelSize) {
  // Zero and negative sizes open as 1 pixel.
  pixelSize = std::max(pixelSize, 1);
  auto handle = std::make_unique<Handle>();
  if (!handle->library.ok) return std::string("the font rasteriser did not start: ") + TTF_GetError();
  handle->font = TTF_OpenFont(path.c_str(), pixelSize);
  if (handle->font == nullptr) {
    return "cannot open the font " + path + ": " + TTF_GetError();
  }
  TTF_SetFontKerning(handle->font, 1);
  return std::unique_ptr<Font>(new Font(path, pixelSize, std::move(handle)));
}

Font::Font(std::string path, int pixelSize, std::unique_ptr<Handle> handle)
    : path_(std::move(path)), pixelSize_(pixelSize), handle_(std::move(handle)) {}

Font::~Font() = default;

int Font::LineHeight() const { return TTF_FontLineSkip(handle_->font); }
int Font::Ascent() const { return TTF_FontAscent(handle_->font); }
// The rasteriser gives the descent as a negative offset from the baseline; -5 becomes 5 here.
int Font::Descent() const { return -TTF_FontDescent(handle_->font); }

double Font::LineWidth(std::string_view line) const {
  if (line.empty()) return 0;
  // The rasteriser reads NUL-terminated text.
  const std::string copy(line);
  int width = 0;
  int height = 0;
  // Text that cannot be measured counts as having no width.
  if (TTF_SizeUTF8(handle_->font, copy.c_str(), &width, &height) != 0) return 0;
  return width;
}

TextSize Font::Measure(std::string_view text) const {
  const auto lines = SplitLines(text);
  double widest = 0;
  for (std::string_view line : lines) widest = std::max(widest, LineWidth(line));
  // Empty text still counts as one line, so it is one line high and 0 wide. Three lines at a line
  // height of 20 measure 60.
  return {widest, static_cast<double>(lines.size()) * LineHeight()};
}

Coverage Font::Render(std::string_view line) const {
  Coverage out;
  // Set first, so an empty line or a failed rendering still reports the font's height, with zero
  // width and no alpha values.
  out.height = TTF_FontHeight(handle_->font);
  if (line.empty()) return out;
  const std::string copy(line);
  SDL_Surface* surface = TTF_RenderUTF8_Blended(handle_->font, copy.c_str(), SDL_Color{255, 255, 255, 255});
  if (surface == nullptr) return out;
  // Blended output is 32-bit ARGB; the alpha channel is the coverage.
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(surface);
  if (argb == nullptr) return out;
  if (SDL_LockSurface(argb) == 0) {
    out.width = argb->w;
    out.height = argb->h;
    out.alpha.resize(static_cast<size_t>(argb->w) * static_cast<size_t>(argb->h));
    const auto* bytes = static_cast<const uint8_t*>(argb->pixels);
    for (int y = 0; y < argb->h; ++y) {
      for (int x = 0; x < argb->w; ++x) {
        uint32_t pixel = 0;
        // Surface rows may be padded, so reading steps by pitch while the output is packed by
        // width. With width 3 and pitch 16, the pixel at x 1, y 2 is read from byte 36 and stored
        // at index 7.
        std::memcpy(&pixel, bytes + static_cast<size_t>(y) * static_cast<size_t>(argb->pitch) +
                                static_cast<size_t>(x) * 4,
                    4);
        // Alpha is the top byte of the pixel: 0x80ffffff gives 0x80.
        out.alpha[static_cast<size_t>(y) * static_cast<size_t>(argb->w) + static_cast<size_t>(x)] =
            static_cast<uint8_t>(pixel >> 24);
      }
    }
    SDL_UnlockSurface(argb);
  }
  SDL_FreeSurface(argb);
  return out;
}

// Always returns at least one line, and a final line break adds an empty one: "a\r\nb\n" gives
// "a", "b" and "".
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

namespace {

// Appends the pieces of one line that fit in `width`.
void BreakLine(const Font& font, std::string_view line, double width, std::vector<std::string_view>& out) {
  // Each pass removes at least one character from the front, so the loop ends. An empty line is 0
  // wide and goes straight to the output, which keeps blank lines.
  while (font.LineWidth(line) > width) {
    // The longest run of whole words that fits, or the first word when none does.
    size_t fit = std::string_view::npos;
    // With room for five equal-width characters, "aa bb cc" fits up to the space at 2 and then the
    // one at 5, so "aa bb" is output and "cc" remains.
    for (size_t space = line.find(' '); space != std::string_view::npos; space = line.find(' ', space + 1)) {
      // Breaking at a leading space would output an empty piece.
      if (space == 0) continue;
      if (font.LineWidth(line.substr(0, space)) > width) break;
      fit = space;
    }
    // The first word alone is too wide, so it gets its own line and sticks out. Without a later
    // space the whole rest is output as it is, since words are never split.
    if (fit == std::string_view::npos) fit = line.find(' ', 1);
    if (fit == std::string_view::npos) break;
    out.push_back(line.substr(0, fit));
    const size_t next = line.find_first_not_of(' ', fit);
    // Only spaces were left; they are dropped instead of making another line.
    if (next == std::string_view::npos) return;
    line.remove_prefix(next);
  }
  out.push_back(line);
}

}  // namespace

std::vector<std::string_view> WrapLines(const Font& font, std::string_view text, double width) {
  std::vector<std::string_view> lines = SplitLines(text);
  // Written as a negation so that a NaN width, like zero or a negative one, also turns wrapping
  // off.
  if (!(width > 0)) return lines;
  std::vector<std::string_view> wrapped;
  for (std::string_view line : lines) BreakLine(font, line, width, wrapped);
  return wrapped;
}

}  // namespace quill::platform::text
