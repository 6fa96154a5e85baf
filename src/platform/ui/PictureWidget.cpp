/*
 * Looks the name up in the sprite on each call, storing no copy.
 */
#include "platform/ui/PictureWidget.h"

#include "platform/bundle/Texture.h"

namespace quill::platform {

std::string PictureWidget::SpriteName() const { return sprite_ != nullptr ? sprite_->Name() : ""; }

}  // namespace quill::platform
