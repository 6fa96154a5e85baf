/*
 * Runs the network prompt: Show arms the quit and reconnect buttons, and WaitForResponse suspends
 * its caller until one of them records an answer.
 */
#include "startup/UINetworkTip.h"

#include "foundation/Logger.h"
#include "assetbundles/ReconnectBackoff.h"

namespace quill {

void UINetworkTip::BindWidgets(platform::SceneObject& root) {
  quitBtn = Widget<platform::ButtonWidget>(root, "BgRoot/Bg/QuitBtn");
  reconnectBtn = Widget<platform::ButtonWidget>(root, "BgRoot/Bg/ReconnectBtn");
  message = Widget<platform::TextWidget>(root, "BgRoot/Bg/Message");
  // Kept because ShowReason overwrites the widget's text; an empty reason brings this wording
  // back.
  templateMessage = message ? message->Text() : std::string();
}

void UINetworkTip::ShowReason(const std::string& reason) {
  if (message) message->SetText(reason.empty() ? templateMessage : reason);
}

std::string UINetworkTip::Message() const { return message ? message->Text() : std::string(); }

void UINetworkTip::ClearActions() {
  if (quitBtn) quitBtn->RemoveAllClickActions();
  if (reconnectBtn) reconnectBtn->RemoveAllClickActions();
}

void UINetworkTip::Show(std::function<void()> callback1) {
  if (!go) {
    Logger::LogError("You should set UIGameObject first!");
    return;
  }
  // Sets the answer to -1 and removes old click actions, so it has to precede the bindings below.
  ResetView(true);
  PlayOpenAnim();
  BindCallback(0, quitBtn.Get(), [this] { GetEngine().RequestQuit(); });
  BindCallback(1, reconnectBtn.Get(), std::move(callback1));
}

platform::Routine UINetworkTip::WaitForResponse() {
  if (!go) {
    // Nobody can answer: an automatic reconnect, after the back-off.
    const platform::Time& time = GetEngine().GetTime();
    // Unscaled time keeps the wait independent of the game's time scale.
    const double until = time.unscaledTime + ReconnectBackoff::NextDelay();
    co_await platform::WaitUntil{[&time, until] { return time.unscaledTime >= until; }};
    co_return;
  }
  // Either button ends the wait, with 0 for quit and 1 for reconnect; the index is recorded after
  // the button's action has run.
  co_await platform::WaitUntil{[] { return LastClickIndex() != -1; }};
}

}  // namespace quill
