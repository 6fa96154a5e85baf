#pragma once
// Forces one render queue value on the materials of an object's renderers (particle effects in
// front of or behind UI): it collects, when created, the renderers' own material copies on the
// object and its active children (shared materials stay untouched), and writes `rendererQOffset`
// (an absolute queue value, despite the name) into them every frame, or once with `runOnlyOnce`.
// Renderers added later are not covered. Component; main thread only.
#include <memory>
#include <vector>

#include "platform/Component.h"
#include "platform/ui/DrawMaterial.h"

namespace quill {

class SetShaderLayer : public platform::Component {
 public:
  int rendererQOffset = 3000;
  bool runOnlyOnce = false;
  bool hasRun = false;
  std::vector<std::shared_ptr<platform::DrawMaterial>> materials;

  void OnCreate() override;
  void OnFrame() override;
};

}  // namespace quill
