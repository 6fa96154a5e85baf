#pragma once
// Draws draw lists into a frame of RGBA pixels in memory with SDL's software renderer: the same
// pixels whether they end up in a window or in a screenshot, and no display needed.
//
// Pictures are scaled with bilinear filtering and blended by their alpha; a rectangle that is
// rotated or seen in perspective is drawn as two textured triangles. Texts are drawn through the
// default UI font (text::FontLibrary); without a font file they are left out and the reason is
// logged once. An item with a clip box changes only the pixels inside it.
//
// Textures made from bundle pictures and text lines are kept between frames while they are drawn
// and dropped after a frame without them, so an unchanged frame uploads nothing. A picture whose
// pixels have been released is drawn as its plain colour.
//
// Owned by its creator. Main thread only (SDL renderers are not thread-safe).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/DrawList.h"

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace quill::platform::text {
class Font;
}

namespace quill::platform::render {

class FrameRenderer {
 public:
  FrameRenderer();
  ~FrameRenderer();
  FrameRenderer(const FrameRenderer&) = delete;
  FrameRenderer& operator=(const FrameRenderer&) = delete;

  // Clears a frame of `size` pixels to `background` and draws `items` over it, back to front.
  // False (with Error()) when the frame cannot be made.
  bool Draw(const std::vector<DrawItem>& items, ScreenSize size, Colour background = {0, 0, 0, 1});
  const std::string& Error() const { return error_; }

  // The last frame: rows from the top, 4 bytes per pixel in the order R, G, B, A (a copy).
  int Width() const;
  int Height() const;
  std::vector<uint8_t> Pixels() const;
  // The frame as an SDL surface (for a window to show); null before the first Draw.
  SDL_Surface* Surface() const { return surface_; }

 private:
  struct CachedTexture {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    uint64_t lastFrame = 0;
    std::weak_ptr<const TextureAsset> asset;  // pictures: which asset it was made from
  };
  bool EnsureFrame(ScreenSize size);
  // Limits drawing to the item's clip box (none: the whole frame); false when nothing can show.
  bool SetClip(const std::optional<Rect>& clip);
  void DrawPicture(const DrawItem& item);
  void DrawText(const DrawItem& item);
  // Draws `texture` (or a plain colour for null) over the item's corners.
  void DrawQuad(const std::array<Vec2, 4>& corners, SDL_Texture* texture, Colour colour);
  SDL_Texture* PictureTexture(const std::shared_ptr<TextureAsset>& asset);
  const CachedTexture* LineTexture(text::Font& font, std::string_view line);
  struct Bounds {
    double left, top, right, bottom;
  };
  // The line's glyphs coloured by the item's detail texture over `bounds`, drawn at `at` (the
  // caller destroys it), or null.
  SDL_Texture* DetailedLine(text::Font& font, std::string_view line, const DrawItem& item, const SDL_Rect& at,
                            const Bounds& bounds);
  void DropUnused();

  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  uint64_t frame_ = 0;
  // Keyed by the asset's address; the entry's weak pointer tells a later asset at the same address
  // apart.
  std::map<const void*, CachedTexture> pictures_;
  std::map<std::pair<int, std::string>, CachedTexture> lines_;
  std::string error_;
  bool fontErrorLogged_ = false;
};

}  // namespace quill::platform::render
