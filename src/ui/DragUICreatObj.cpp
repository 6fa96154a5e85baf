/*
 * Passes `DragObj` to the current DragObjManager on a press; a null `DragObj` still switches that
 * manager into carrying mode.
 */
#include "ui/DragUICreatObj.h"

#include "platform/Log.h"
#include "ui/DragObjManager.h"

namespace quill {

void DragUICreatObj::OnPress(platform::PointerEvent&) {
  DragObjManager* manager = DragObjManager::Instance();
  if (manager == nullptr) {
    platform::LogError("DragUICreatObj: no drag scroll view to carry the object");
    return;
  }
  manager->OutObjInformation(DragObj.Get());
}

}  // namespace quill
