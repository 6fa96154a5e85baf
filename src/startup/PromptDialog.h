#pragma once
// What the two start-up prompts share: the dialog instance handed over through UIGameObject, its
// "BgRoot" panel with the open animation, the view reset, and the answer index.
//
// `class X : public PromptDialog<X>`; X binds its own widgets in BindWidgets and removes their
// click actions in ClearActions. LastClickIndex is one per class: -1 while a shown dialog waits
// for an answer, 0 before the first Show. Main thread only.
#include <cstdint>

#include "core/MonoSingleton.h"
#include "platform/Engine.h"
#include "platform/Ref.h"
#include "platform/SceneObject.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/ButtonWidget.h"
#include "platform/ui/LayoutRect.h"

namespace quill {

template <class T>
class PromptDialog : public MonoSingleton<T> {
 public:
  platform::SceneObject* UIGameObject() const { return go.Get(); }
  // A new instance is stored and bound; the same one again changes nothing.
  void SetUIGameObject(platform::SceneObject* instance) {
    if (instance == go.Get()) return;
    go = instance;
    InitGo();
  }
  bool IsShowing() const { return isShowing_; }
  static int32_t LastClickIndex() { return lastClickIndex_; }

  // Deactivates the instance; IsShowing and the click actions stay as they are.
  void HideTip() {
    if (go) go->SetActive(false);
  }
  bool isDone() const { return go && lastClickIndex_ != -1; }
  float progress() const { return 0; }

  // Destroys the dialog instance (DestroySelf calls this).
  void Dispose() override {
    if (go) this->GetEngine().Destroy(go.Get());
    go = nullptr;
  }

 protected:
  virtual void BindWidgets(platform::SceneObject& root) = 0;
  virtual void ClearActions() = 0;

  // Widget `T` at `path` below the dialog's root, or null.
  template <class W>
  W* Widget(platform::SceneObject& root, const char* path) {
    platform::SceneObject* object = root.FindChild(path);
    return object != nullptr ? object->GetComponent<W>() : nullptr;
  }

  void ResetView(bool isShow) {
    isShowing_ = isShow;
    if (isShow) lastClickIndex_ = -1;
    if (!go) return;
    go->SetActive(isShow);
    ClearActions();
  }

  // The panel grows to twice its size, starts at half scale and springs to full size.
  void PlayOpenAnim() {
    platform::LayoutRect* panel = rectTransform.Get();
    if (panel == nullptr) return;
    const platform::Rect rect = panel->GetRect();
    panel->SetSizeDelta({rect.width * 2, rect.height * 2});
    panel->SetLocalScale({0.5, 0.5, 0});
    platform::NewChain()
        .Then(platform::TweenLocalScale(*panel, {1.1, 1.1, 0}, 0.15))
        .Then(platform::TweenLocalScale(*panel, {1, 1, 0}, 0.1));
  }

  // Pressing `button` runs `action` (when given) and records `index`; then AfterClick.
  void BindCallback(int32_t index, platform::ButtonWidget* button, std::function<void()> action) {
    if (button == nullptr) return;
    button->AddClickAction([this, index, action = std::move(action)] {
      if (action) action();
      lastClickIndex_ = index;
      AfterClick();
    });
  }
  virtual void AfterClick() {}

  platform::Ref<platform::SceneObject> go;
  platform::Ref<platform::LayoutRect> rectTransform;

 private:
  void InitGo() {
    if (!go) return;
    rectTransform = Widget<platform::LayoutRect>(*go, "BgRoot");
    BindWidgets(*go);
    ResetView(isShowing_);
  }

  bool isShowing_ = false;
  inline static int32_t lastClickIndex_ = 0;
};

}  // namespace quill
