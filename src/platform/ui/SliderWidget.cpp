/*
 * Keeps a value from 0 to 1 and passes each change to the fill rectangle, then to the listeners
 * unless set silently.
 */
#include "platform/ui/SliderWidget.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ui/LayoutRect.h"

namespace quill::platform {

// Returns whether the value changed. Clamping comes before the comparison, so setting 1.5 on a
// full slider notifies nobody.
bool SliderWidget::Store(float value) {
  if (std::isnan(value)) return false;
  const float clamped = std::clamp(value, 0.0f, 1.0f);
  if (clamped == value_) return false;
  value_ = clamped;
  if (LayoutRect* fill = fill_.Get()) fill->SetAnchorMax({value_, fill->AnchorMax().y});
  return true;
}

void SliderWidget::SetValueSilently(float value) { Store(value); }

void SliderWidget::SetValue(float value) {
  if (!Store(value)) return;
  // The copy lets a listener add or remove listeners during the calls.
  std::vector<ValueListener> listeners;
  for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
  for (const auto& listener : listeners) {
    if (listener) listener(value_);
  }
}

void SliderWidget::SetFillRect(LayoutRect* fill) {
  fill_ = fill;
  if (fill != nullptr) fill->SetAnchorMax({value_, fill->AnchorMax().y});
}

int SliderWidget::AddValueListener(ValueListener listener) {
  listeners_[nextListener_] = std::move(listener);
  return nextListener_++;
}

void SliderWidget::RemoveValueListener(int id) { listeners_.erase(id); }

}  // namespace quill::platform
