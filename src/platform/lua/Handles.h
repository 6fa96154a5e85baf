#pragma once
// Handles native code keeps on Lua values: LuaFunction and LuaTable.
//
// A handle holds one reference in the Lua registry, so the value stays alive while the handle
// does. Whoever holds the handle owns that reference: it is released when the handle is destroyed,
// reset with Release(), or assigned over. Copying a handle takes a second reference. A handle that
// outlives its state is inert: IsValid() is false, calls fail with an error value, releasing does
// nothing — states and handles may be destroyed in either order.
//
// Handles are used from the main thread only. Calls run on the state's main thread, protected:
// a Lua error comes back as a CallError with the message and the Lua traceback, never as a C++
// exception or a longjmp.
#include <lua.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include "platform/lua/Convert.h"
#include "platform/lua/Core.h"
#include "platform/lua/Objects.h"
#include "platform/lua/StackGuard.h"

namespace quill::platform::lua {

struct CallError {
  std::string message;
  std::string traceback;  // "stack traceback:\n\t..." when the error came from running code
  bool stopped = false;   // the call was interrupted because the application is stopping
  bool reported = false;  // handed to the uncaught-error observer already (no script below)
};

// The value of a call, or why it failed.
template <class T>
class CallResult {
 public:
  CallResult(T value) : v_(std::move(value)) {}  // NOLINT: results convert implicitly
  CallResult(CallError error) : v_(std::move(error)) {}  // NOLINT
  bool Ok() const { return v_.index() == 0; }
  explicit operator bool() const { return Ok(); }
  // REQUIRES: Ok().
  T& Value() { return std::get<0>(v_); }
  const T& Value() const { return std::get<0>(v_); }
  // REQUIRES: !Ok().
  const CallError& Error() const { return std::get<1>(v_); }

 private:
  std::variant<T, CallError> v_;
};

template <>
class CallResult<void> {
 public:
  CallResult() {}  // NOLINT: user-provided, so a success does not zero the error's storage
  CallResult(CallError error) : error_(std::move(error)) {}  // NOLINT
  bool Ok() const { return !error_.has_value(); }
  explicit operator bool() const { return Ok(); }
  const CallError& Error() const { return *error_; }

 private:
  std::optional<CallError> error_;
};

// The message handler of protected calls: keeps the message and adds the traceback.
int TracebackHandler(lua_State* L);
// A state is created with TracebackHandler in this slot of its main thread, below everything else,
// so that calls from native code outside any script (the frame loop's, above all) find their
// message handler in place instead of pushing and popping one each time. Native code running below
// a script (a bound function, a finaliser) sees that script's frame, whose slot 1 is an argument, so
// a call from there pushes its own. Hence two rules: native code outside any script leaves the main
// thread's stack as it found it, and a C function registered through the C API itself (not through
// this layer) that calls a handle opens a CallScope first.
inline constexpr int kHandlerSlot = 1;
// Places TracebackHandler in kHandlerSlot of L's main thread. REQUIRES: that stack is empty.
void PlaceHandler(lua_State* L);
// The error left on top of the stack by a failed protected call (message handler or not).
CallError ErrorAt(lua_State* L, int index);
// Hands `error` to the state's uncaught-error observer when no script is below the failed call
// (native code called Lua from the frame loop, an event or a callback of its own); true when it did.
bool ReportUncaught(lua_State* L, const CallError& error);

class LuaRef {
 public:
  LuaRef() = default;
  LuaRef(const LuaRef& other);
  LuaRef& operator=(const LuaRef& other);
  LuaRef(LuaRef&& other) noexcept;
  LuaRef& operator=(LuaRef&& other) noexcept;
  ~LuaRef() { Release(); }

  // True while the handle refers to a value and its state is open.
  bool IsValid() const { return ref_ > 0 && link_ && link_->core != nullptr; }
  explicit operator bool() const { return IsValid(); }
  // Drops the reference now; the handle becomes empty.
  void Release();
  // Pushes the value (nil when not valid) onto L, which must belong to the same state.
  void Push(lua_State* L) const;
  // The main thread of the handle's state, or nullptr when not valid.
  lua_State* MainState() const { return IsValid() ? link_->core->L : nullptr; }
  bool SameValue(const LuaRef& other) const;
  // The registry index of the value, for code that pushes it through the C API itself; only
  // meaningful while IsValid().
  int RegistryIndex() const { return ref_; }

 protected:
  // A handle on the value at `index` of L (nil and nothing give an empty handle).
  LuaRef(lua_State* L, int index);

  std::shared_ptr<Link> link_;
  int ref_ = LUA_NOREF;
};

class LuaFunction : public LuaRef {
 public:
  LuaFunction() = default;
  // REQUIRES: the value at `index` is a function or nil.
  LuaFunction(lua_State* L, int index) : LuaRef(L, index) {}

  // Calls the function with the arguments (converted by Convert) and reads the result as R: void,
  // one convertible type, or a std::tuple of them for several results. A result that does not
  // convert is an error too.
  template <class R = void, class... A>
  CallResult<R> Call(const A&... args) const;

 private:
  template <class R>
  static constexpr int ResultCount();
  // The error of a call on an empty or inert handle.
  static CallError InvalidCall();
  // The error on top of the stack, above the message handler when the call pushed its own
  // (`handlerSlots` 1); pops them.
  static CallError FailedCall(lua_State* L, int handlerSlots);
  template <class R>
  static std::optional<R> ReadResults(lua_State* L, int first);
};

class LuaTable : public LuaRef {
 public:
  LuaTable() = default;
  // REQUIRES: the value at `index` is a table or nil.
  LuaTable(lua_State* L, int index) : LuaRef(L, index) {}

  // Reads table[key] without metamethods; nullopt when absent, not convertible, or not valid.
  template <class T, class K>
  std::optional<T> Get(const K& key) const;
  // Writes table[key] = value without metamethods. False when the handle is not valid.
  template <class K, class V>
  bool Set(const K& key, V&& value) const;
  // The function at table[key]; an empty handle when that is not a function.
  LuaFunction GetFunction(std::string_view key) const;
  LuaTable GetTable(std::string_view key) const;
  bool SetMetatable(const LuaTable& metatable) const;
  // The length of the sequence part (raw), 0 when not valid.
  size_t Length() const;
  // The whole table read as T (a std::vector or a map, say).
  template <class T>
  std::optional<T> As() const;
};

template <>
struct Convert<LuaFunction> : ValueConvert {
  static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || lua_isfunction(L, i); }
  static std::optional<LuaFunction> Read(lua_State* L, int i) {
    if (!Is(L, i)) return std::nullopt;
    return LuaFunction(L, i);
  }
  static void Push(lua_State* L, const LuaFunction& f) { f.Push(L); }
  static std::string Expected(lua_State*) { return "function or nil"; }
};

template <>
struct Convert<LuaTable> : ValueConvert {
  static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || lua_istable(L, i); }
  static std::optional<LuaTable> Read(lua_State* L, int i) {
    if (!Is(L, i)) return std::nullopt;
    return LuaTable(L, i);
  }
  static void Push(lua_State* L, const LuaTable& t) { t.Push(L); }
  static std::string Expected(lua_State*) { return "table or nil"; }
};

template <class R>
constexpr int LuaFunction::ResultCount() {
  if constexpr (std::is_void_v<R>) {
    return 0;
  } else if constexpr (kIsTuple<R>) {
    return static_cast<int>(std::tuple_size_v<R>);
  } else {
    return 1;
  }
}

template <class R>
std::optional<R> LuaFunction::ReadResults(lua_State* L, int first) {
  if constexpr (kIsTuple<R>) {
    return [&]<size_t... I>(std::index_sequence<I...>) -> std::optional<R> {
      std::tuple<std::optional<std::tuple_element_t<I, R>>...> parts{
          Convert<std::tuple_element_t<I, R>>::Read(L, first + static_cast<int>(I))...};
      if (!(std::get<I>(parts).has_value() && ...)) return std::nullopt;
      return R(std::move(*std::get<I>(parts))...);
    }(std::make_index_sequence<std::tuple_size_v<R>>{});
  } else {
    return Convert<R>::Read(L, first);
  }
}

template <class R, class... A>
CallResult<R> LuaFunction::Call(const A&... args) const {
  Core* core = ref_ > 0 && link_ ? link_->core : nullptr;
  if (core == nullptr) [[unlikely]] {
    return InvalidCall();
  }
  // Outside any script the message handler lies in kHandlerSlot already.
  const bool ownHandler = core->depth != 0 || core->boundCalls != 0;
  CallScope scope(core);  // may close an orphaned state on leaving, after the stack work below
  lua_State* L = core->L;
  constexpr int kArgs = static_cast<int>(sizeof...(A));
  constexpr int kResults = ResultCount<R>();
  // Native code runs either outside Lua or below a Lua-to-C call, which leaves LUA_MINSTACK free
  // slots; only calls that need more than half of them grow the stack first.
  if constexpr (kArgs + kResults + 2 > LUA_MINSTACK / 2) {
    if (!lua_checkstack(L, kArgs + kResults + 2)) return CallError{"Lua stack overflow", ""};
  }
  // This runs once per frame per script function: the handler is pushed only below a script.
  if (ownHandler) [[unlikely]] {
    lua_pushcfunction(L, &TracebackHandler);
  }
  const int handler = ownHandler ? -(kArgs + 2) : kHandlerSlot;
  const int handlerSlots = ownHandler ? 1 : 0;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  (lua::Push(L, args), ...);
  if (lua_pcall(L, kArgs, kResults, handler) != LUA_OK) [[unlikely]] {
    return FailedCall(L, handlerSlots);
  }
  if constexpr (std::is_void_v<R>) {
    if (ownHandler) [[unlikely]] {
      lua_pop(L, 1);
    }
    return {};
  } else {
    std::optional<R> value = ReadResults<R>(L, -kResults);
    if (!value) {
      CallError error{"result: " + Convert<R>::Expected(L) + " expected, got " +
                          GotName(L, -kResults),
                      ""};
      lua_pop(L, kResults + handlerSlots);
      return error;
    }
    lua_pop(L, kResults + handlerSlots);
    return std::move(*value);
  }
}

template <class T, class K>
std::optional<T> LuaTable::Get(const K& key) const {
  lua_State* L = MainState();
  if (L == nullptr || !lua_checkstack(L, 3)) return std::nullopt;
  QUILL_LUA_STACK_GUARD(L, 0);
  Push(L);
  lua::Push(L, key);
  lua_rawget(L, -2);
  std::optional<T> value;
  if (!lua_isnil(L, -1)) value = Convert<T>::Read(L, -1);
  lua_pop(L, 2);
  return value;
}

template <class K, class V>
bool LuaTable::Set(const K& key, V&& value) const {
  lua_State* L = MainState();
  if (L == nullptr || !lua_checkstack(L, 3)) return false;
  QUILL_LUA_STACK_GUARD(L, 0);
  Push(L);
  lua::Push(L, key);
  lua::Push(L, std::forward<V>(value));
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return true;
}

template <class T>
std::optional<T> LuaTable::As() const {
  lua_State* L = MainState();
  if (L == nullptr || !lua_checkstack(L, 1)) return std::nullopt;
  QUILL_LUA_STACK_GUARD(L, 0);
  Push(L);
  std::optional<T> value = Convert<T>::Read(L, -1);
  lua_pop(L, 1);
  return value;
}

}  // namespace quill::platform::lua
