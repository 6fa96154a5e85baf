#include "startup/UINetworkTip.h"

#include "foundation/Logger.h"

namespace quill {

void UINetworkTip::BindWidgets(platform::SceneObject& root) {
  quitBtn = Widget<platform::ButtonWidget>(root, "BgRoot/Bg/QuitBtn");
  reconnectBtn = Widget<platform::ButtonWidget>(root, "BgRoot/Bg/ReconnectBtn");
}

void UINetworkTip::ClearActions() {
  if (quitBtn) quitBtn->RemoveAllClickActions();
  if (reconnectBtn) reconnectBtn->RemoveAllClickActions();
}

void UINetworkTip::Show(std::function<void()> callback1) {
  if (!go) {
    Logger::LogError("You should set UIGameObject first!");
    return;
  }
  ResetView(true);
  PlayOpenAnim();
  BindCallback(0, quitBtn.Get(), [this] { GetEngine().RequestQuit(); });
  BindCallback(1, reconnectBtn.Get(), std::move(callback1));
}

platform::Routine UINetworkTip::WaitForResponse() {
  co_await platform::WaitUntil{[] { return LastClickIndex() != -1; }};
}

}  // namespace quill
