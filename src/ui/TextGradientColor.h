#pragma once
// Scrolls the detail texture ("_DetailTex") of the material a UI text draws with by `speed` per
// second of scaled game time, so a gradient or shine moves across the letters. A material without
// that property is left alone. The material is the one the text draws with, so other texts that
// share it scroll too. Component of the text's object; main thread only.
#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/ui/TextWidget.h"
#include "platform/ui/Vector.h"

namespace quill {

class TextGradientColor : public platform::Component {
 public:
  static constexpr const char* _DetailProp = "_DetailTex";

  platform::Vec2 vec2;
  platform::Vec2 speed;

  void OnStart() override;
  void OnFrame() override;

 private:
  platform::Ref<platform::TextWidget> _text;
};

}  // namespace quill
