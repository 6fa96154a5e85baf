#pragma once
// Decides once, when it starts, how the launch UI fits the screen: with the screen's width and
// height in pixels, width / height as an integer below 2 scales by width (match 0), otherwise by
// height (match 1), on the screen fit of its child "LuanchLayer". Without that child or without a
// screen fit on it, nothing changes. The three materials are kept for the scripts (a grey-out
// look, say); nothing here reads them. Component; main thread only.
#include <memory>

#include "platform/Component.h"
#include "platform/ui/DrawMaterial.h"

namespace quill {

class UIRoot : public platform::Component {
 public:
  std::shared_ptr<platform::DrawMaterial> exposureMaterial;
  std::shared_ptr<platform::DrawMaterial> defaultMaterial;
  std::shared_ptr<platform::DrawMaterial> grayMaterial;

  void OnStart() override;
};

}  // namespace quill
