#pragma once
// A table view as a lobby builds it: a 300 x 500 scroll view (vertical, no inertia) with
// "Viewport/Content", a 100 x 100 item template with a text, and a fill function that writes the
// data index into the item's text and counts its calls.
#include <map>
#include <string>

#include "platform/SceneObject.h"
#include "platform/ui/ScrollWidget.h"
#include "platform/ui/TextWidget.h"
#include "platform_ui/UiFixture.h"
#include "ui/TableView.h"
#include "ui/UiComponentTypes.h"

namespace quill::testing {

class TableViewScene {
 public:
  explicit TableViewScene(platform::Vec2 viewSize = {300, 500}) {
    EnsureUiComponentTypes();
    platform::LayoutRect* list = ui.Rect("List", nullptr, {.sizeDelta = viewSize});
    scroll = list->Object().AddComponent<platform::ScrollWidget>();
    scroll->SetHorizontal(false);
    scroll->SetInertia(false);
    viewport = ui.Rect("Viewport", &list->Object(), {{0, 0}, {1, 1}, {0.5, 0.5}, {}, {0, 0}});
    content = ui.Rect("Content", &viewport->Object());
    scroll->SetContent(content);
    scroll->SetViewport(viewport);
    table = list->Object().AddComponent<TableView>();

    platform::LayoutRect* cell = ui.Rect("Item", nullptr, {.sizeDelta = {100, 100}});
    item = &cell->Object();
    item->AddComponent<platform::TextWidget>();
  }

  TableView::UpdateFunc Fill() {
    return [this](platform::SceneObject* object, int index) {
      ++fills[index];
      object->GetComponent<platform::TextWidget>()->SetText("item " + std::to_string(index));
    };
  }

  // Objects under the content that carry a TableViewItem and are not destroyed.
  size_t ItemObjects() const {
    size_t n = 0;
    for (platform::SceneObject* child : content->Object().Children()) {
      if (child->IsAlive() && child->GetComponent<TableViewItem>() != nullptr) ++n;
    }
    return n;
  }

  // The data indexes shown, in ascending order.
  std::vector<int> Shown() const {
    std::vector<int> shown;
    for (TableViewItem* live : table->LiveItems()) shown.push_back(live->index);
    std::sort(shown.begin(), shown.end());
    return shown;
  }

  // Frames until the refresh routine has created everything.
  void Settle(int frames = 30) { ui.engine.RunFrames(frames); }

  UiScene ui;
  platform::ScrollWidget* scroll;
  platform::LayoutRect* viewport;
  platform::LayoutRect* content;
  TableView* table;
  platform::SceneObject* item;
  std::map<int, int> fills;
};

inline std::vector<int> Range(int from, int to) {
  std::vector<int> r;
  for (int i = from; i < to; ++i) r.push_back(i);
  return r;
}

}  // namespace quill::testing
