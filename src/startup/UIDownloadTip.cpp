/*
 * Fills the package dialog for one of two cases, chosen by the type given to Show. Each Show
 * resets the view, binds the button again and switches the two panels, so exactly one of them is
 * set active.
 */
#include "startup/UIDownloadTip.h"

#include "channel/ChannelManager.h"
#include "endpoints/URLSetting.h"
#include "foundation/Logger.h"

namespace quill {

void UIDownloadTip::BindWidgets(platform::SceneObject& root) {
  goBtn = Widget<platform::ButtonWidget>(root, "BgRoot/Bg/GoBtn");
  goBtnText = Widget<platform::TextWidget>(root, "BgRoot/Bg/GoBtn/Text");
  panel1 = Widget<platform::PictureWidget>(root, "BgRoot/Bg/Panel1");
  panel2 = Widget<platform::PictureWidget>(root, "BgRoot/Bg/Panel2");
}

void UIDownloadTip::ClearActions() {
  if (goBtn) goBtn->RemoveAllClickActions();
}

static void ShowObject(platform::Component* widget, bool shown) {
  if (widget != nullptr) widget->Object().SetActive(shown);
}

void UIDownloadTip::Show(int32_t type) {
  if (!go) {
    Logger::LogError("You should set UIGameObject first!");
    return;
  }
  // Has to come before BindCallback: the reset removes the button's click actions, and would take
  // a newly bound one with it. It also sets LastClickIndex to -1.
  ResetView(true);
  PlayOpenAnim();
  const bool update = type == 1;
  if (update) {
    // AfterClick is not overridden here, so a press records index 0 and leaves the dialog open.
    BindCallback(0, goBtn.Get(), [this] { DownloadGame(); });
  } else {
    BindCallback(0, goBtn.Get(), [this] { GetEngine().RequestQuit(); });
  }
  if (goBtnText) goBtnText->SetText(update ? "UPDATE" : "RESTART");
  ShowObject(panel1.Get(), update);
  ShowObject(panel2.Get(), !update);
  if (!update) ShowObject(goBtn.Get(), false);
}

void UIDownloadTip::DownloadGame() {
  GameChannel::ChannelManager::Instance().StartDownloadGame(URLSetting::APP_DOWNLOAD_URL, nullptr,
                                                            nullptr, nullptr, std::nullopt);
}

platform::Routine UIDownloadTip::WaitForResponse() {
  co_await platform::WaitUntil{[] { return false; }};
}

}  // namespace quill
