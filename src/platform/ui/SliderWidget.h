#pragma once
// A slider (a progress bar here): a normalised value from 0 to 1. Values outside are clamped;
// a value that is not a number is refused. The value is single precision, so repeated small steps
// accumulate as they would in a float field.
//
// An optional fill rectangle follows the value: its right anchor is set to the value, so a fill
// stretched over the bar from the left shows the progress. Value listeners hear every change.
// Component of a scene object; main thread only.
#include <functional>
#include <map>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace quill::platform {

class LayoutRect;

class SliderWidget : public Component {
 public:
  using ValueListener = std::function<void(float value)>;

  float Value() const { return value_; }
  void SetValue(float value);
  // Sets the value without telling the listeners.
  void SetValueSilently(float value);
  bool Interactable() const { return interactable_; }
  void SetInteractable(bool on) { interactable_ = on; }

  LayoutRect* FillRect() const { return fill_.Get(); }
  void SetFillRect(LayoutRect* fill);

  int AddValueListener(ValueListener listener);
  void RemoveValueListener(int id);
  void RemoveAllValueListeners() { listeners_.clear(); }

 private:
  bool Store(float value);

  float value_ = 0;
  bool interactable_ = true;
  Ref<LayoutRect> fill_;
  std::map<int, ValueListener> listeners_;
  int nextListener_ = 1;
};

}  // namespace quill::platform
