/*
 * Moves a texture offset on the text's material a little each frame, starting from the offset the
 * material already has.
 */
#include "ui/TextGradientColor.h"

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/ui/DrawMaterial.h"

namespace quill {

void TextGradientColor::OnStart() {
  _text = Object().GetComponent<platform::TextWidget>();
  if (_text.IsNull()) return;
  const auto material = _text->Material();
  if (const auto offset = material->TextureOffset(_DetailProp)) vec2 = *offset;
}

void TextGradientColor::OnFrame() {
  // The material is fetched anew each frame, so one swapped in later continues from the same
  // offset.
  if (_text.IsNull()) return;
  const auto material = _text->Material();
  if (!material->HasProperty(_DetailProp)) return;
  vec2 = vec2 + speed * GetEngine().GetTime().deltaTime;
  material->SetTextureOffset(_DetailProp, vec2);
}

}  // namespace quill
