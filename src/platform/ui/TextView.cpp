#include "platform/ui/TextView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/ui/ButtonWidget.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/PointerInput.h"
#include "platform/ui/ScrollWidget.h"
#include "platform/ui/SliderWidget.h"
#include "platform/ui/TextWidget.h"
#include "platform/ui/UiSurface.h"

namespace quill::platform {

namespace {

// Shown as far as its object and surface go (texts and pictures also check their own alpha).
bool Shown(const Component& component) {
  const UiSurface* surface = UiSurface::Of(component.Object());
  return component.IsActiveAndEnabled() && surface != nullptr && surface->IsActiveAndEnabled() &&
         OpacityGroup::EffectiveOpacity(component.Object()) > 0;
}

// Searches the object itself before its children, depth first, and skips an inactive branch whole.
// On null, AddButton falls back to the object's name.
const TextWidget* FirstShownText(const SceneObject& object) {
  if (!object.IsAlive() || !object.ActiveSelf()) return nullptr;
  for (const TextWidget* text : object.GetComponents<TextWidget>()) {
    if (text->IsSeen() && !text->Text().empty()) return text;
  }
  for (const SceneObject* child : object.Children()) {
    if (const TextWidget* text = FirstShownText(*child)) return text;
  }
  return nullptr;
}

void AddTextLines(const std::string& text, int sortOrder, std::vector<std::pair<int, std::string>>& out) {
  size_t start = 0;
  // The bound includes the end of the text, so a trailing newline gives a last empty line: "a\n"
  // becomes "a" and "".
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    out.emplace_back(sortOrder, text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// The top-left corner of a child's rectangle in the world; children without one come first.
std::pair<double, double> TopLeft(const SceneObject& child) {
  const auto* rect = child.GetComponent<LayoutRect>();
  if (rect == nullptr) return {-std::numeric_limits<double>::infinity(), 0};
  const Vec3 corner = rect->WorldCorners()[1];
  return {-corner.y, corner.x};
}

// A scroll view's items as laid out: top to bottom, then left to right.
std::vector<SceneObject*> InLayoutOrder(std::vector<SceneObject*> children) {
  std::vector<std::pair<std::pair<double, double>, SceneObject*>> keyed;
  for (SceneObject* child : children) keyed.emplace_back(TopLeft(*child), child);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < keyed.size(); ++i) children[i] = keyed[i].second;
  return children;
}

}  // namespace

std::string ProgressBar(double value, int width) {
  // Rounded to a millionth first, so that a single-precision 0.7 shows 70%, not 69%.
  const double v = std::isnan(value) ? 0 : std::round(std::clamp(value, 0.0, 1.0) * 1e6) / 1e6;
  const int cells = std::max(width, 1);
  // Both figures round down: 0.75 at width 10 fills 7 cells and reads 75%. Only a value that
  // rounds to 1 fills the bar.
  const int filled = static_cast<int>(std::floor(v * cells));
  const int percent = static_cast<int>(std::floor(v * 100));
  return "[" + std::string(static_cast<size_t>(filled), '#') +
         std::string(static_cast<size_t>(cells - filled), '.') + "] " + std::to_string(percent) + "%";
}

void TextView::AddButton(ButtonWidget& button, int sortOrder, std::vector<Line>& lines) {
  const TextWidget* caption = FirstShownText(button.Object());
  std::string text = caption != nullptr ? caption->Text() : button.Object().Name();
  // A caption of several lines is joined with spaces, to keep the button on one line.
  std::replace(text.begin(), text.end(), '\n', ' ');
  const std::string shown = button.Interactable() ? text : text + " (disabled)";
  // The bare caption is stored beside the shown text, so FindButton matches a disabled button
  // without its suffix.
  lines.push_back({sortOrder, shown, &button, text});
}

void TextView::Visit(SceneObject& object, Scope scope, std::vector<Line>& lines) {
  if (!object.IsAlive() || !object.ActiveSelf()) return;
  const UiSurface* surface = UiSurface::Of(object);
  const int order = surface != nullptr ? surface->EffectiveSortOrder() : 0;
  // A shown slider or button takes the pictures (and a button the texts) of its object and below.
  const Scope outer = scope;
  for (const SliderWidget* slider : object.GetComponents<SliderWidget>()) {
    if (Shown(*slider)) {
      lines.push_back({order, ProgressBar(slider->Value(), options_.barWidth), nullptr, {}});
      scope.inSlider = true;
    }
  }
  for (ButtonWidget* button : object.GetComponents<ButtonWidget>()) {
    if (!outer.inButton && !scope.inButton && Shown(*button)) {
      AddButton(*button, order, lines);
      scope.inButton = true;
    }
  }
  for (const TextWidget* text : object.GetComponents<TextWidget>()) {
    if (scope.inButton || !text->IsSeen() || text->Text().empty()) continue;
    std::vector<std::pair<int, std::string>> split;
    AddTextLines(text->Text(), order, split);
    for (auto& [o, t] : split) lines.push_back({o, std::move(t), nullptr, {}});
  }
  for (const PictureWidget* picture : object.GetComponents<PictureWidget>()) {
    if (!options_.showPictures || scope.inButton || scope.inSlider) continue;
    if (picture->Sprite() != nullptr && picture->IsSeen()) lines.push_back({order, "<" + object.Name() + ">", nullptr, {}});
  }
  for (const ScrollWidget* scroll : object.GetComponents<ScrollWidget>()) {
    if (scroll->Content() != nullptr) scope.scrollContent = &scroll->Content()->Object();
  }
  std::vector<SceneObject*> children = object.Children();
  if (&object == scope.scrollContent) children = InLayoutOrder(std::move(children));
  for (SceneObject* child : children) Visit(*child, scope, lines);
}

std::string TextView::Render() {
  buttons_.clear();
  std::vector<Line> lines;
  for (SceneObject* root : scene_->Roots()) Visit(*root, Scope{}, lines);
  // A stable sort keeps scene order among equal sorting orders. Numbers are given after it, so
  // they rise down the output: a button visited first at order 5 comes after one at order 0 and
  // becomes [2].
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.sortOrder < b.sortOrder; });
  std::string out;
  for (const Line& line : lines) {
    if (!line.button.IsNull()) {
      buttons_.push_back({line.button, line.caption});
      out += "[" + std::to_string(buttons_.size()) + "] ";
    }
    out += line.text + "\n";
  }
  return out;
}

bool TextView::Press(int number) {
  if (number < 1 || static_cast<size_t>(number) > buttons_.size()) return false;
  ButtonWidget* button = buttons_[static_cast<size_t>(number) - 1].button.Get();
  // Checked again because the scene may have changed since Render; the reference reads null once
  // the button is gone.
  if (button == nullptr || !Shown(*button) || !button->Interactable()) return false;
  if (PointerInput* input = PointerInput::Current()) {
    input->Tap(button->Object());
  } else {
    PointerInput own(*scene_);
    own.Tap(button->Object());
  }
  // True means that the tap was sent, not that the button did something with it.
  return true;
}

}  // namespace quill::platform

namespace quill::platform {

// Compares whole captions, not parts of them; of equal captions the lowest number wins. The 0 for
// no match is a number Press refuses.
int TextView::FindButton(std::string_view caption) const {
  auto lower = [](std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
  };
  const std::string wanted = lower(caption);
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (lower(buttons_[i].caption) == wanted) return static_cast<int>(i) + 1;
  }
  return 0;
}

}  // namespace quill::platform
