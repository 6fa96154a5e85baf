/*
 * Rasterises a draw list into an in-memory surface through SDL's software renderer. Draw makes
 * sure a frame of the right size exists, clears it, then sets the clip and draws each item in list
 * order as a quad or as lines of glyph textures, and finally flushes the queue and drops stale
 * textures. Two caches, one for pictures and one for text lines, share the frame counter: a lookup
 * stamps an entry with the current frame, and DropUnused removes those with an older stamp. The
 * cached textures belong to the current renderer, so they have to go before it does.
 */
#include "platform/render/FrameRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/Log.h"
#include "platform/bundle/Texture.h"
#include "platform/text/FontLibrary.h"

namespace quill::platform::render {

namespace {

// Out-of-range values are clamped first, so the cast cannot wrap; 0.5 becomes 127.5 and rounds to
// 128.
uint8_t Channel(double value) {
  return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

SDL_Color ToSdl(Colour c) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)}; }

// `rgba` must hold width * height * 4 bytes without row padding, in the byte order R, G, B, A. The
// caller owns the result, which is null when SDL cannot create it.
SDL_Texture* MakeTexture(SDL_Renderer* renderer, int width, int height, const void* rgba) {
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, width, height);
  if (texture == nullptr) return nullptr;
  SDL_UpdateTexture(texture, nullptr, rgba, width * 4);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  return texture;
}

}  // namespace

FrameRenderer::FrameRenderer() = default;

// The order matters: destroying a renderer also frees its textures, and the software renderer
// draws into the surface, so the textures go first and the surface last.
FrameRenderer::~FrameRenderer() {
  for (auto& [key, entry] : pictures_) SDL_DestroyTexture(entry.texture);
  for (auto& [key, entry] : lines_) SDL_DestroyTexture(entry.texture);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (surface_ != nullptr) SDL_FreeSurface(surface_);
}

int FrameRenderer::Width() const { return surface_ != nullptr ? surface_->w : 0; }

int FrameRenderer::Height() const { return surface_ != nullptr ? surface_->h : 0; }

std::vector<uint8_t> FrameRenderer::Pixels() const {
  if (surface_ == nullptr) return {};
  // The result is packed without padding, whereas the surface's rows may be longer than width * 4;
  // that is why both pitches are passed to the conversion.
  std::vector<uint8_t> rgba(static_cast<size_t>(surface_->w) * static_cast<size_t>(surface_->h) * 4);
  SDL_ConvertPixels(surface_->w, surface_->h, surface_->format->format, surface_->pixels, surface_->pitch,
                    SDL_PIXELFORMAT_RGBA32, rgba.data(), surface_->w * 4);
  return rgba;
}

bool FrameRenderer::EnsureFrame(ScreenSize size) {
  if (surface_ != nullptr && surface_->w == size.width && surface_->h == size.height) return true;
  // Textures belong to their renderer: a new frame size starts both afresh.
  for (auto& [key, entry] : pictures_) SDL_DestroyTexture(entry.texture);
  for (auto& [key, entry] : lines_) SDL_DestroyTexture(entry.texture);
  pictures_.clear();
  lines_.clear();
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (surface_ != nullptr) SDL_FreeSurface(surface_);
  // Cleared before the surface is made, so that a failure below does not leave a dangling renderer
  // for the destructor or the next call.
  renderer_ = nullptr;
  // SDL's blitters and fills are fastest on this format; Pixels() converts for pictures.
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, size.width, size.height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (surface_ == nullptr) {
    error_ = std::string("cannot make a frame of ") + std::to_string(size.width) + "x" +
             std::to_string(size.height) + ": " + SDL_GetError();
    return false;
  }
  renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (renderer_ == nullptr) {
    error_ = std::string("cannot draw into the frame: ") + SDL_GetError();
    // A surface kept without a renderer would pass the size check at the next call. Dropping it
    // makes that call try again from the start.
    SDL_FreeSurface(surface_);
    surface_ = nullptr;
    return false;
  }
  return true;
}

bool FrameRenderer::Draw(const std::vector<DrawItem>& items, ScreenSize size, Colour background) {
  if (!EnsureFrame(size)) return false;
  // Advanced before any drawing, so textures used from here on carry a stamp that DropUnused
  // recognises.
  ++frame_;
  const SDL_Color clear = ToSdl(background);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
  SDL_RenderClear(renderer_);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  for (const DrawItem& item : items) {
    // The clip is set anew for each item, as the renderer keeps the last one; an item without a
    // clip box resets it to the whole frame.
    if (!SetClip(item.clip)) continue;
    if (item.kind == DrawKind::Picture) {
      DrawPicture(item);
    } else {
      DrawText(item);
    }
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
  // The software renderer draws when its queue is flushed.
  SDL_RenderFlush(renderer_);
  // Comes after the flush, when the queued drawing no longer needs the textures.
  DropUnused();
  return true;
}

bool FrameRenderer::SetClip(const std::optional<Rect>& clip) {
  if (!clip) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    return true;
  }
  // Whole pixels whose centres lie inside the box.
  const long left = std::lround(clip->XMin()), right = std::lround(clip->XMax());
  // The right and bottom edges are exclusive. A box from 10.4 to 20.6 rounds to 10 and 21 and
  // covers pixels 10 to 20, whose centres 10.5 and 20.5 both lie inside.
  const long top = std::lround(clip->YMin()), bottom = std::lround(clip->YMax());
  // An empty rectangle would switch clipping off in SDL: nothing of the item shows instead.
  if (right <= left || bottom <= top) return false;
  const SDL_Rect box{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                     static_cast<int>(bottom - top)};
  SDL_RenderSetClipRect(renderer_, &box);
  return true;
}

void FrameRenderer::DrawPicture(const DrawItem& item) {
  // A texture that could not be made also comes back as null, so the picture falls back to its
  // plain colour.
  SDL_Texture* texture = item.texture != nullptr ? PictureTexture(item.texture) : nullptr;
  DrawQuad(item.corners, texture, item.colour);
}

void FrameRenderer::DrawQuad(const std::array<Vec2, 4>& c, SDL_Texture* texture, Colour colour) {
  const SDL_Color tint = ToSdl(colour);
  // Tested after rounding to a byte, so an opacity under about 0.002 counts as invisible too.
  if (tint.a == 0) return;
  if (IsAxisAligned(c)) {
    // Corners 0 and 2 are opposite each other, so the smaller x is the left edge even when the
    // rectangle is mirrored.
    const double left = std::min(c[0].x, c[2].x);
    const double top = std::min(c[1].y, c[0].y);
    const SDL_FRect dst{static_cast<float>(left), static_cast<float>(top),
                        static_cast<float>(std::abs(c[2].x - c[0].x)),
                        static_cast<float>(std::abs(c[0].y - c[1].y))};
    if (dst.w <= 0 || dst.h <= 0) return;
    if (texture == nullptr) {
      // An opaque fill replaces what is below; blending it would only cost time.
      SDL_SetRenderDrawBlendMode(renderer_, tint.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(renderer_, tint.r, tint.g, tint.b, tint.a);
      SDL_RenderFillRectF(renderer_, &dst);
      return;
    }
    // A rectangle mirrored by a negative scale shows its picture mirrored.
    int flip = SDL_FLIP_NONE;
    // Corners 0 and 3 are the lower-left and lower-right as laid out; the first lying further
    // right means mirrored. The next test does the same for the upright direction, where y grows
    // downward and the upper corner normally has the smaller value.
    if (c[0].x > c[3].x) flip |= SDL_FLIP_HORIZONTAL;
    if (c[1].y > c[0].y) flip |= SDL_FLIP_VERTICAL;
    SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(texture, tint.a);
    SDL_RenderCopyExF(renderer_, texture, nullptr, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
    return;
  }
  // Texture coordinates of lower-left, upper-left, upper-right, lower-right.
  constexpr float kU[] = {0, 0, 1, 1};
  // Texture rows start at the top, so the upper corners take 0 and the lower ones 1.
  constexpr float kV[] = {1, 0, 0, 1};
  SDL_Vertex vertices[4];
  for (int i = 0; i < 4; ++i) {
    vertices[i].position = {static_cast<float>(c[static_cast<size_t>(i)].x),
                            static_cast<float>(c[static_cast<size_t>(i)].y)};
    vertices[i].color = tint;
    vertices[i].tex_coord = {kU[i], kV[i]};
  }
  // The tint travels in the vertices here. The cached texture may still carry the modulation of an
  // earlier upright draw, so it is set back to neutral.
  if (texture != nullptr) {
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, 255);
  }
  // Two triangles that share the diagonal from lower-left to upper-right.
  constexpr int kIndices[] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(renderer_, texture, vertices, 4, kIndices, 6);
}

SDL_Texture* FrameRenderer::PictureTexture(const std::shared_ptr<TextureAsset>& asset) {
  CachedTexture& entry = pictures_[asset.get()];
  // An expired weak pointer locks to null, which also differs from `asset`, so a texture left by a
  // destroyed asset at this address is replaced.
  if (entry.texture != nullptr && entry.asset.lock() != asset) {
    SDL_DestroyTexture(entry.texture);
    entry = CachedTexture{};
  }
  // Pixels are uploaded only while the entry has no texture; a failed attempt is repeated, and
  // logged, at the next lookup.
  if (entry.texture == nullptr) {
    entry.texture = MakeTexture(renderer_, asset->Width(), asset->Height(), asset->Pixels().data());
    entry.width = asset->Width();
    entry.height = asset->Height();
    entry.asset = asset;
    if (entry.texture == nullptr) {
      LogWarning("the picture " + asset->Name() + " cannot be drawn: " + SDL_GetError());
    }
  }
  entry.lastFrame = frame_;
  return entry.texture;
}

// Returns the cached glyph texture for a line at the font's pixel size, or null when there is
// nothing to draw. The pointer stays valid until DropUnused, because adding entries to a std::map
// does not move the existing ones.
const FrameRenderer::CachedTexture* FrameRenderer::LineTexture(text::Font& font, std::string_view line) {
  CachedTexture& entry = lines_[{font.PixelSize(), std::string(line)}];
  if (entry.texture == nullptr) {
    const text::Coverage coverage = font.Render(line);
    // On either early return the new entry keeps stamp 0, which no drawn frame has, so DropUnused
    // erases it at the end of this frame.
    if (coverage.width <= 0 || coverage.height <= 0) return nullptr;
    // White glyphs with the coverage as alpha: the tint is applied by modulation when drawing, so
    // one texture serves every colour.
    std::vector<uint8_t> rgba(coverage.alpha.size() * 4, 255);
    for (size_t i = 0; i < coverage.alpha.size(); ++i) rgba[i * 4 + 3] = coverage.alpha[i];
    entry.texture = MakeTexture(renderer_, coverage.width, coverage.height, rgba.data());
    if (entry.texture == nullptr) return nullptr;
    // Glyphs are drawn pixel for pixel.
    SDL_SetTextureScaleMode(entry.texture, SDL_ScaleModeNearest);
    entry.width = coverage.width;
    entry.height = coverage.height;
  }
  entry.lastFrame = frame_;
  return &entry;
}

void FrameRenderer::DrawText(const DrawItem& item) {
  text::FontLibrary& fonts = text::FontLibrary::Default();
  text::Font* font = fonts.Get(item.fontSize);
  if (font == nullptr) {
    if (!fontErrorLogged_) LogError("texts are not drawn: " + fonts.Error());
    // Set on the first failure, so later texts and frames of this renderer do not repeat the
    // message.
    fontErrorLogged_ = true;
    return;
  }
  const SDL_Color tint = ToSdl(item.colour);
  if (tint.a == 0) return;
  double left = item.corners[0].x, right = left, top = item.corners[0].y, bottom = top;
  for (const Vec2& c : item.corners) {
    left = std::min(left, c.x), right = std::max(right, c.x);
    top = std::min(top, c.y), bottom = std::max(bottom, c.y);
  }
  const std::vector<std::string_view> lines = text::WrapLines(*font, item.text, item.wrapWidth);
  const double height = static_cast<double>(lines.size()) * font->LineHeight();
  double y = top;
  // Three lines of 20 pixels between 100 and 200 start at (300 - 60) / 2 = 120. A block taller
  // than the box sticks out equally at both ends.
  if (item.vertical == VerticalAlignment::Middle) y = (top + bottom - height) / 2;
  if (item.vertical == VerticalAlignment::Bottom) y = bottom - height;
  const Bounds bounds{left, top, right, bottom};
  for (std::string_view line : lines) {
    // An empty line has no texture but still moves y down by a line below.
    const CachedTexture* glyphs = line.empty() ? nullptr : LineTexture(*font, line);
    if (glyphs != nullptr) {
      double x = left;
      if (item.horizontal == HorizontalAlignment::Centre) x = (left + right - glyphs->width) / 2;
      if (item.horizontal == HorizontalAlignment::Right) x = right - glyphs->width;
      // The position is rounded to whole pixels and the size is the texture's own, which keeps the
      // glyphs unscaled.
      const SDL_Rect dst{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), glyphs->width,
                         glyphs->height};
      // A detail texture colours each glyph pixel by where it lies: a texture of its own per frame.
      SDL_Texture* detailed = item.detail != nullptr ? DetailedLine(*font, line, item, dst, bounds) : nullptr;
      // When the detailed version cannot be made, the line is drawn with its plain glyphs.
      SDL_Texture* texture = detailed != nullptr ? detailed : glyphs->texture;
      SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
      SDL_SetTextureAlphaMod(texture, tint.a);
      SDL_RenderCopy(renderer_, texture, nullptr, &dst);
      // Can be destroyed right after the copy, since SDL first flushes queued drawing that uses
      // the texture.
      if (detailed != nullptr) SDL_DestroyTexture(detailed);
    }
    y += font->LineHeight();
  }
}

SDL_Texture* FrameRenderer::DetailedLine(text::Font& font, std::string_view line, const DrawItem& item,
                                         const SDL_Rect& at, const Bounds& bounds) {
  const TextureAsset& detail = *item.detail;
  const std::span<const uint8_t> texels = detail.Pixels();
  const int tw = detail.Width(), th = detail.Height();
  // Covers released pixel data as well: the loop below reads any of the tw * th texels without a
  // further check.
  if (tw <= 0 || th <= 0 || texels.size() < static_cast<size_t>(tw) * static_cast<size_t>(th) * 4) return nullptr;
  const text::Coverage coverage = font.Render(line);
  // `at` was sized from the cached line; the loops map each coverage pixel to one frame pixel, so
  // the sizes must agree.
  if (coverage.width != at.w || coverage.height != at.h) return nullptr;
  // At least one pixel, so that a rectangle of no size does not divide by zero.
  const double width = std::max(bounds.right - bounds.left, 1.0);
  const double height = std::max(bounds.bottom - bounds.top, 1.0);
  // Texture coordinates grow rightward and upward over the bounds, and repeat.
  auto wrap = [](double t, int size) {
    const double f = t - std::floor(t);
    // With size 4, -0.25 has the fraction 0.75 and gives 3, while 1.25 gives 1. The clamp catches
    // a tiny negative value whose fraction rounds up to exactly 1.
    return std::clamp(static_cast<int>(f * size), 0, size - 1);
  };
  std::vector<uint8_t> rgba(coverage.alpha.size() * 4);
  for (int py = 0; py < coverage.height; ++py) {
    // Sampled at the pixel's centre, hence the 0.5, and measured from the bottom edge upward.
    const double v = (bounds.bottom - (at.y + py + 0.5)) / height * item.detailScale.y + item.detailOffset.y;
    // Rows are stored from the top, so v = 0 picks the last row, th - 1.
    const int row = th - 1 - wrap(v, th);
    for (int px = 0; px < coverage.width; ++px) {
      const double u = (at.x + px + 0.5 - bounds.left) / width * item.detailScale.x + item.detailOffset.x;
      const uint8_t* texel = &texels[(static_cast<size_t>(row) * static_cast<size_t>(tw) + static_cast<size_t>(wrap(u, tw))) * 4];
      const size_t i = static_cast<size_t>(py) * static_cast<size_t>(coverage.width) + static_cast<size_t>(px);
      std::copy(texel, texel + 3, &rgba[i * 4]);
      // Coverage times texel alpha: 128 and 128 give 16384 / 255 = 64. The product is computed as
      // int, so it does not overflow a byte.
      rgba[i * 4 + 3] = static_cast<uint8_t>(coverage.alpha[i] * texel[3] / 255);
    }
  }
  SDL_Texture* texture = MakeTexture(renderer_, coverage.width, coverage.height, rgba.data());
  if (texture != nullptr) SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  return texture;
}

void FrameRenderer::DropUnused() {
  // Generic because the two maps have different key types.
  auto drop = [this](auto& cache) {
    for (auto it = cache.begin(); it != cache.end();) {
      if (it->second.lastFrame == frame_) {
        ++it;
        continue;
      }
      SDL_DestroyTexture(it->second.texture);
      // erase returns the following entry, so the loop does not step over a removed one.
      it = cache.erase(it);
    }
  };
  drop(pictures_);
  drop(lines_);
}

}  // namespace quill::platform::render
