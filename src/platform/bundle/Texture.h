#pragma once
// Textures: PNG or JPEG files decoded to 8-bit RGBA pixels, rows top to bottom. The decoder is also
// what the web request facility uses for an image response body.
//
// Threads: DecodeImage is pure and may run on any thread.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/bundle/Asset.h"
#include "platform/bundle/BundleResult.h"

namespace quill::platform {

// Largest width or height accepted: the texture limit of the phones the game runs on. It also keeps
// a small damaged file from asking for gigabytes of pixels.
inline constexpr int kMaxTextureSide = 8192;

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes
};

// Only PNG and JPEG are accepted, recognised by their signatures.
BundleResult<DecodedImage> DecodeImage(std::span<const uint8_t> file);

class TextureAsset final : public Asset {
 public:
  static constexpr AssetType kType = AssetType::Texture;

  TextureAsset(std::string name, DecodedImage image)
      : Asset(std::move(name), kType), image_(std::move(image)) {}

  int Width() const { return image_.width; }
  int Height() const { return image_.height; }
  std::span<const uint8_t> Pixels() const { return image_.rgba; }

 private:
  void ReleaseContent() override { image_ = DecodedImage{}; }

  DecodedImage image_;
};

}  // namespace quill::platform
