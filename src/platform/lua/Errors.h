#pragma once
// Errors of the binding layer.
//
// Three tiers, as everywhere in the shell: a script that misuses a binding (wrong argument types, a
// destroyed object) gets an ordinary Lua error naming the class, the operation and the argument;
// expected failures are the native operation's own neutral results; a C++ exception escaping a
// native call becomes a Lua error too. Lua errors are raised only after every C++ scope of the
// call has closed: a generated function builds its message, returns kRaise, and its lua_CFunction
// wrapper raises — so Lua's longjmp never passes a live destructor.
#include <lua.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

namespace quill::platform::lua {

// Returned by the C++ part of a bound function when the error message is on the stack.
inline constexpr int kRaise = -1;

// A Lua face throws this to raise a Lua error with exactly this message (for the operations whose
// contract names an error).
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The type of the value at `index` as error messages name it: "nil", "no value", "number 1.5",
// the class of a bound object ("Manifest"), "destroyed SceneObject".
std::string GotName(lua_State* L, int index);

// Pushes `message` and returns kRaise.
int PushError(lua_State* L, std::string_view message);

// Raises the message on top of the stack as a Lua error, prefixed with the script position of the
// caller. REQUIRES: no C++ object with a destructor is alive in the calling frames of this C call.
int RaiseError(lua_State* L);

}  // namespace quill::platform::lua
