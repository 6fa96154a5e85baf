#pragma once
// The package dialog: in its update form (Show(1)) it offers the new application package; in its
// restart form it shows the second panel and no button. Waiting on it never ends.
#include "platform/Routine.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/TextWidget.h"
#include "startup/PromptDialog.h"

namespace quill {

class UIDownloadTip : public PromptDialog<UIDownloadTip> {
 public:
  void Show(int32_t type);
  // Asks the channel to fetch the package at URLSetting::APP_DOWNLOAD_URL.
  void DownloadGame();
  // Never ends: the launch stops here while a new package is required.
  platform::Routine WaitForResponse();

 protected:
  void BindWidgets(platform::SceneObject& root) override;
  void ClearActions() override;

 private:
  platform::Ref<platform::ButtonWidget> goBtn;
  platform::Ref<platform::TextWidget> goBtnText;
  platform::Ref<platform::PictureWidget> panel1;
  platform::Ref<platform::PictureWidget> panel2;
};

}  // namespace quill
