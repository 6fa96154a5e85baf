/*
 * Compares the stack top on leaving the scope with the promised one; a mismatch is only logged,
 * and the stack stays as it is.
 */
#include "platform/lua/StackGuard.h"

#include <string>

#include "platform/Log.h"

namespace quill::platform::lua {

StackGuard::~StackGuard() {
  const int top = lua_gettop(L_);
  if (top == expected_) return;
  LogAssert("Lua stack unbalanced at " + std::string(where_.file_name()) + ":" +
            std::to_string(where_.line()) + " (" + where_.function_name() + "): top " +
            std::to_string(top) + ", expected " + std::to_string(expected_));
}

}  // namespace quill::platform::lua
