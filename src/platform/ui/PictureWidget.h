#pragma once
// A picture: a texture (its sprite) drawn over its object's rectangle, tinted by its colour.
// Without a sprite it draws a plain rectangle of its colour. Component of a scene object; main
// thread only.
#include <memory>
#include <string>

#include "platform/ui/Visual.h"

namespace quill::platform {

class TextureAsset;

class PictureWidget : public Visual {
 public:
  const std::shared_ptr<TextureAsset>& Sprite() const { return sprite_; }
  void SetSprite(std::shared_ptr<TextureAsset> sprite) { sprite_ = std::move(sprite); }
  // The sprite's asset name, empty without one.
  std::string SpriteName() const;

 private:
  std::shared_ptr<TextureAsset> sprite_;
};

}  // namespace quill::platform
