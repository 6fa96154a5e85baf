#pragma once
// A small UI scene for the UI, prefab and tween tests: an engine on a 1/60 s virtual clock, a
// 1920 x 1080 screen, and a top-level surface to put rectangles on.
#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UiSurface.h"

namespace quill::testing {

struct RectLayout {
  platform::Vec2 anchorMin{0.5, 0.5};
  platform::Vec2 anchorMax{0.5, 0.5};
  platform::Vec2 pivot{0.5, 0.5};
  platform::Vec2 anchoredPosition{};
  platform::Vec2 sizeDelta{100, 100};
};

class UiScene {
 public:
  explicit UiScene(double frameSeconds = 1.0 / 60.0)
      : engine(std::make_unique<platform::VirtualClock>(frameSeconds)) {
    platform::SetScreen({1920, 1080});
    canvas = engine.GetScene().CreateObject("Canvas");
    canvas->AddComponent<platform::LayoutRect>();
    surface = canvas->AddComponent<platform::UiSurface>();
  }

  platform::Scene& Scene() { return engine.GetScene(); }

  // A new object with a LayoutRect under `parent` (the canvas when null).
  platform::LayoutRect* Rect(const std::string& name, platform::SceneObject* parent = nullptr,
                             const RectLayout& layout = {}) {
    platform::SceneObject* object = Scene().CreateObject(name, parent != nullptr ? parent : canvas);
    auto* rect = object->AddComponent<platform::LayoutRect>();
    rect->SetAnchors(layout.anchorMin, layout.anchorMax);
    rect->SetPivot(layout.pivot);
    rect->SetAnchoredPosition(layout.anchoredPosition);
    rect->SetSizeDelta(layout.sizeDelta);
    return rect;
  }

  // A rectangle of `size` with its lower-left corner `corner` away from the parent's lower-left corner
  // (on the canvas: screen pixels).
  platform::LayoutRect* ScreenRect(const std::string& name, platform::Vec2 corner, platform::Vec2 size,
                                   platform::SceneObject* parent = nullptr) {
    return Rect(name, parent, {{0, 0}, {0, 0}, {0, 0}, corner, size});
  }

  platform::Engine engine;
  platform::SceneObject* canvas;
  platform::UiSurface* surface;
};

}  // namespace quill::testing
