#pragma once
// Placed on a UI element inside a drag scroll view: pressing the element makes the most recent
// DragObjManager carry `DragObj`. Without a drag scroll view the press is logged and changes
// nothing. Component of a scene object; main thread only.
#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/SceneObject.h"
#include "platform/ui/Pointer.h"

namespace quill {

class DragUICreatObj : public platform::Component, public platform::PressReceiver {
 public:
  platform::Ref<platform::SceneObject> DragObj;

  void OnPress(platform::PointerEvent& event) override;
};

}  // namespace quill
