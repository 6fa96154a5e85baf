/*
 * Chooses at start whether the launch layer scales by width or by height.
 */
#include "ui/UIRoot.h"

#include "platform/SceneObject.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenFit.h"

namespace quill {

void UIRoot::OnStart() {
  platform::SceneObject* layer = Object().FindChild("LuanchLayer");
  platform::ScreenFit* fit = layer != nullptr ? layer->GetComponent<platform::ScreenFit>() : nullptr;
  if (fit == nullptr) return;
  const platform::ScreenSize screen = platform::CurrentScreen();
  // Integer division: 1920 x 1080 gives 1 and matches width, 2400 x 1080 gives 2 and matches
  // height.
  fit->SetMatch(screen.width / screen.height < 2 ? 0 : 1);
}

}  // namespace quill
