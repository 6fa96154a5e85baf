/*
 * Scrolls two textures of one material at separate speeds by adding to running offsets each frame.
 */
#include "ui/UVScroller2.h"

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/ui/Drawable.h"

namespace quill {

void UVScroller2::OnStart() {
  platform::Drawable* drawable = Object().GetComponent<platform::Drawable>();
  if (drawable == nullptr) return;
  const auto& own = drawable->Materials();
  // A slot outside the list leaves the material as it was set before.
  if (targetMaterialSlot >= 0 && static_cast<size_t>(targetMaterialSlot) < own.size()) {
    material = own[static_cast<size_t>(targetMaterialSlot)];
  }
}

void UVScroller2::OnFrame() {
  const auto dt = static_cast<float>(GetEngine().GetTime().deltaTime);
  // The offsets advance even without a material, so one assigned later joins mid-scroll.
  timeWentY += dt * speedY;
  timeWentX += dt * speedX;
  timeWentY2 += dt * speedY2;
  timeWentX2 += dt * speedX2;
  if (material == nullptr) return;
  material->SetTextureOffset("_MainTex", {timeWentX, timeWentY});
  // The second texture is optional, so the shader is asked first.
  if (material->HasProperty("_Cutout")) material->SetTextureOffset("_Cutout", {timeWentX2, timeWentY2});
}

}  // namespace quill
