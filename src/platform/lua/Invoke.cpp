/*
 * Builds the error texts bound callables share and picks among overloads of one name. Failures are
 * pushed as Lua errors and handed back as a result code. DispatchOverloads raises them only after
 * the C++ frames that built the strings have returned.
 */
#include "platform/lua/Invoke.h"

#include "platform/Log.h"

namespace quill::platform::lua {

namespace {

bool IsProperty(CallKind kind) {
  return kind == CallKind::Getter || kind == CallKind::Setter || kind == CallKind::StaticSetter;
}

}  // namespace

// `destroyed` is set when slot 1 held an object whose native side is gone; any other mismatch
// names what slot 1 holds.
int SelfError(lua_State* L, const std::string& name, CallKind kind, bool destroyed,
              const std::string& className) {
  const std::string verb = IsProperty(kind) ? "accessing '" : "calling '";
  if (destroyed) return PushError(L, verb + name + "' on a destroyed " + className);
  return PushError(L, verb + name + "' on bad self (" + className + " expected, got " +
                          GotName(L, 1) + ")");
}

// `argument` counts script arguments from 1 without the receiver. Setters leave the number out.
int ArgumentError(lua_State* L, const std::string& name, CallKind kind, int argument,
                  const std::string& expected, const std::string& got) {
  const std::string what = expected + " expected, got " + got;
  if (kind == CallKind::Setter || kind == CallKind::StaticSetter) {
    return PushError(L, "bad value for '" + name + "' (" + what + ")");
  }
  return PushError(L, "bad argument #" + std::to_string(argument) + " to '" + name + "' (" + what +
                          ")");
}

// With topBefore 2 and one result, a top of 3 passes and a top of 4 is logged as growth of 2; the
// stack itself is left alone.
void CheckResults(lua_State* L, const std::string& name, int topBefore, int results) {
  const int grown = lua_gettop(L) - topBefore;
  if (grown == results) return;
  LogAssert("Lua stack unbalanced after '" + name + "': " + std::to_string(results) +
            " results, stack grew by " + std::to_string(grown));
}

int NativeFailure(lua_State* L, const std::string& name, const char* what) {
  return PushError(L, "'" + name + "' failed: " + what);
}

namespace {

// The first candidate fitting in both count and types wins, so the order of `set.candidates`
// decides between overlapping overloads.
int RunOverloads(lua_State* L, const OverloadSet& set) {
  Callable* sameArity = nullptr;
  int arityMatches = 0;
  for (Callable* candidate : set.candidates) {
    if (!candidate->ArityMatches(L)) continue;
    if (candidate->TypesMatch(L)) return candidate->Run(L);
    sameArity = candidate;
    ++arityMatches;
  }
  // One overload takes this many arguments: its own check names the bad argument.
  if (arityMatches == 1) return sameArity->Run(L);
  std::string got;
  // A method's receiver sits in slot 1 and is left out of the listed types.
  const int first = set.method ? 2 : 1;
  for (int i = first; i <= lua_gettop(L); ++i) got += (i > first ? ", " : "") + GotName(L, i);
  std::string candidates;
  for (const Callable* candidate : set.candidates) {
    candidates += (candidates.empty() ? "" : ", ") + candidate->Signature(L);
  }
  return PushError(L, "no overload of '" + set.displayName + "' takes (" + got + "); it takes " +
                          candidates);
}

}  // namespace

int DispatchOverloads(lua_State* L) {
  const auto* set = static_cast<const OverloadSet*>(lua_touserdata(L, lua_upvalueindex(1)));
  int results = kRaise;
  Core& core = CoreOf(L);
  // While this count is nonzero, LuaFunction::Call pushes its own message handler, because slot 1
  // here is a script argument.
  ++core.boundCalls;
  try {
    results = RunOverloads(L, *set);
  } catch (const std::exception& e) {
    results = NativeFailure(L, set->displayName, e.what());
  }
  // Must come before RaiseError, which does not return; otherwise the count would stay raised.
  --core.boundCalls;
  if (results == kRaise) return RaiseError(L);
  return results;
}

}  // namespace quill::platform::lua
