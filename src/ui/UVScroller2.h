#pragma once
// Scrolls the main texture ("_MainTex") and, when the material has one, the cutout texture
// ("_Cutout") of one material slot of the renderer on the same object, each at its own speed per
// second of scaled game time. The accumulated offsets grow every frame (never wrapped), also when
// there is no material to write them to: no renderer, or a slot outside its materials.
// Component; main thread only.
#include <memory>

#include "platform/Component.h"
#include "platform/ui/DrawMaterial.h"

namespace quill {

class UVScroller2 : public platform::Component {
 public:
  int targetMaterialSlot = 0;
  float speedX = 0;
  float speedY = 0.5f;
  float speedX2 = 0;
  float speedY2 = 0.5f;
  float timeWentX = 0;
  float timeWentY = 0;
  float timeWentX2 = 0;
  float timeWentY2 = 0;
  std::shared_ptr<platform::DrawMaterial> material;

  void OnStart() override;
  void OnFrame() override;
};

}  // namespace quill
