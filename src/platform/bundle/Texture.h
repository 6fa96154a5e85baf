#pragma once
// Textures: PNG or JPEG files decoded to 8-bit RGBA pixels, rows top to bottom (DecodeImage in
// platform/image, which the web request facility also uses for an image response body).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/bundle/Asset.h"
#include "platform/bundle/BundleResult.h"
#include "platform/image/ImageCodec.h"

namespace quill::platform {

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
