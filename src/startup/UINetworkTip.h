#pragma once
// The network error dialog: quit or reconnect. The update routines show it when a request fails and
// wait until one of the buttons is pressed; a press hides it again. Its message ("BgRoot/Bg/Message")
// keeps the template's text for network faults; a failure with another cause shows its reason.
//
// Without a dialog instance nobody can answer, so WaitForResponse stands for an automatic
// reconnect: it ends after the back-off of ReconnectBackoff instead of at once.
#include <functional>
#include <string>

#include "platform/Routine.h"
#include "platform/ui/TextWidget.h"
#include "startup/PromptDialog.h"

namespace quill {

class UINetworkTip : public PromptDialog<UINetworkTip> {
 public:
  // Shows the dialog; quit leaves the application, reconnect runs `callback1` (when given).
  void Show(std::function<void()> callback1 = nullptr);
  // Ends in the first frame in which a button has been pressed (without a dialog instance: once
  // the reconnect back-off has passed).
  platform::Routine WaitForResponse();
  // The message shown: `reason`, or the template's own text when `reason` is empty.
  void ShowReason(const std::string& reason);
  std::string Message() const;

 protected:
  void BindWidgets(platform::SceneObject& root) override;
  void ClearActions() override;
  void AfterClick() override { ResetView(false); }

 private:
  platform::Ref<platform::ButtonWidget> quitBtn;
  platform::Ref<platform::ButtonWidget> reconnectBtn;
  platform::Ref<platform::TextWidget> message;
  std::string templateMessage;
};

}  // namespace quill
