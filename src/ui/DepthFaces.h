/*
 * Adds one shared set of Lua members to the class binding of either depth component, so both offer
 * scripts the same fields, constants and dump. The caller creates the binding and passes it in.
 */
#pragma once
// The members UIDepth and UIDepth_New share in Lua.
#include "platform/lua/Lua.h"
#include "ui/DepthOrder.h"

namespace quill::ui_lua {

template <class T>
platform::lua::Class<T>& DepthMembers(platform::lua::Class<T>& cls) {
  // The word template is required because cls depends on T. T::Dump is taken from the concrete
  // class, so each reports its own dialogs. The initial order of 100 equals ORDER_CONTENT_BG, not
  // ORDER_DEFAULT, which is 0.
  return cls.template Base<platform::Component>()
      .Field("order", &T::order, "the sorting order (100 by default); a dialog takes its own when it starts")
      .Field("isUI", &T::isUI, "true puts the order on a canvas of the object's own, false on every renderer below")
      .Field("isDialog", &T::isDialog, "true takes the order one above the highest dialog open when it starts")
      .Constant("ORDER_DEFAULT", DepthOrder::ORDER_DEFAULT, "0")
      .Constant("ORDER_CONTENT_BG", DepthOrder::ORDER_CONTENT_BG, "100, behind the content")
      .Constant("ORDER_CONTENT", DepthOrder::ORDER_CONTENT, "200, the content")
      .Constant("ORDER_CONTENT_EFFECT", DepthOrder::ORDER_CONTENT_EFFECT, "300, effects over the content")
      .Constant("ORDER_DIALOG", DepthOrder::ORDER_DIALOG, "1000, dialogs")
      .Constant("ORDER_MAX", DepthOrder::ORDER_MAX, "10000, the highest order")
      .Constant("baseDialogOrder", DepthOrder::baseDialogOrder, "1000: the first dialog opens at 1001")
      .Static("Dump", &T::Dump, "the open dialogs' orders and the highest as text, e.g. \"(1001,1002,1002)\"");
}

}  // namespace quill::ui_lua
