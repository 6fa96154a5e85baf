/*
 * Binds the common depth members on the Lua class passed in and returns it for further chaining,
 * so each class adds just its own parts.
 */
#pragma once
// The members UIDepth and UIDepth_New share in Lua.
#include "platform/lua/Lua.h"
#include "ui/DepthOrder.h"

namespace quill::ui_lua {

template <class T>
platform::lua::Class<T>& DepthMembers(platform::lua::Class<T>& cls) {
  // The template keyword is required because cls depends on T. Dump is taken from T since
  // DepthOrder itself has none.
  return cls.template Base<platform::Component>()
      .Field("order", &T::order)
      .Field("isUI", &T::isUI)
      .Field("isDialog", &T::isDialog)
      .Constant("ORDER_DEFAULT", DepthOrder::ORDER_DEFAULT)
      .Constant("ORDER_CONTENT_BG", DepthOrder::ORDER_CONTENT_BG)
      .Constant("ORDER_CONTENT", DepthOrder::ORDER_CONTENT)
      .Constant("ORDER_CONTENT_EFFECT", DepthOrder::ORDER_CONTENT_EFFECT)
      .Constant("ORDER_DIALOG", DepthOrder::ORDER_DIALOG)
      .Constant("ORDER_MAX", DepthOrder::ORDER_MAX)
      .Constant("baseDialogOrder", DepthOrder::baseDialogOrder)
      .Static("Dump", &T::Dump);
}

}  // namespace quill::ui_lua
