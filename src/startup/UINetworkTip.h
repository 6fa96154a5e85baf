#pragma once
// The network error dialog: quit or reconnect. The update routines show it when a request fails and
// wait until one of the buttons is pressed; a press hides it again.
#include <functional>

#include "platform/Routine.h"
#include "startup/PromptDialog.h"

namespace quill {

class UINetworkTip : public PromptDialog<UINetworkTip> {
 public:
  // Shows the dialog; quit leaves the application, reconnect runs `callback1` (when given).
  void Show(std::function<void()> callback1 = nullptr);
  // Ends in the first frame in which a button has been pressed.
  platform::Routine WaitForResponse();

 protected:
  void BindWidgets(platform::SceneObject& root) override;
  void ClearActions() override;
  void AfterClick() override { ResetView(false); }

 private:
  platform::Ref<platform::ButtonWidget> quitBtn;
  platform::Ref<platform::ButtonWidget> reconnectBtn;
};

}  // namespace quill
