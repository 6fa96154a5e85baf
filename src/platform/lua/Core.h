#pragma once
// Internal to the binding layer: the data one Lua state carries for it.
//
// A Core is created with its lua_State and reached from any thread of that state (coroutines
// included) through the state's extra space, so the generated functions find their class records
// without a lookup by name. The Core owns every class record and every bound native callable; they
// live exactly as long as the lua_State.
//
// Main thread only, like the state itself.
#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/lua/Doc.h"
#include "platform/lua/Ownership.h"

namespace quill::platform::lua {

class Core;
struct ClassInfo;
struct CallError;

// Shared by a state and every handle into it. `core` is cleared the moment the state starts to
// close, so a handle that outlives its state becomes inert instead of touching freed memory.
struct Link {
  Core* core = nullptr;
};

// One bound native function: reads its arguments from the Lua stack, calls the native code and
// pushes the results. Run returns the number of results, or kRaise with the error message pushed
// (the caller raises it once Run's C++ scope has closed).
class Callable {
 public:
  Callable() = default;
  Callable(const Callable&) = delete;
  Callable& operator=(const Callable&) = delete;
  virtual ~Callable() = default;

  virtual int Run(lua_State* L) = 0;
  // Whether the arguments on the stack fit the arity of this overload, and their types.
  virtual bool ArityMatches(lua_State* L) const = 0;
  virtual bool TypesMatch(lua_State* L) const = 0;
  // "(int32, string)", for error messages.
  virtual std::string Signature(lua_State* L) const = 0;
  // "boolean, string": what a call returns (out parameters included), empty for nothing.
  virtual std::string Results(lua_State* L) const = 0;
};

// Several callables under one name; tried in registration order.
struct OverloadSet {
  std::string displayName;
  bool method = false;  // argument 1 is the receiver
  std::vector<Callable*> candidates;
};

// One registered member, as the API reference lists it. Overloads and a property's getter and
// setter share one record; raw functions have no callables (their signature is not known).
enum class MemberKind { Method, Static, Constructor, Property, StaticProperty, Constant };
struct MemberInfo {
  std::string name;
  MemberKind kind = MemberKind::Method;
  std::vector<const Callable*> overloads;  // methods, statics, constructors; a property's getter
  const Callable* setter = nullptr;        // a writable property's setter
  std::string constantType;                // a constant's Lua type ("string", "integer"...)
  std::string description;                 // the first one a registration gave
  // Per overload, in step with `overloads`: the names a registration gave ("name" or "name: type")
  // and its own line, empty when none.
  std::vector<std::vector<std::string>> parameterNames;
  std::vector<std::string> overloadDescriptions;
  // Records what `doc` says of the overload just added (or of the member, when it has none).
  void Note(Doc doc, bool overload);
};

struct BaseLink {
  ClassInfo* base;
  void* (*up)(void*);  // pointer to the derived class -> pointer to the base
};

struct ClassInfo {
  std::string name;  // the Lua path once published ("GameChannel.ChannelManager")
  std::string description;
  bool published = false;
  Ownership rule = Ownership::Value;
  const void* metatable = nullptr;  // identity of the instance metatable
  int metatableRef = LUA_NOREF;
  int methodsRef = LUA_NOREF;
  int gettersRef = LUA_NOREF;
  int settersRef = LUA_NOREF;
  int classTableRef = LUA_NOREF;
  int staticGettersRef = LUA_NOREF;
  int staticSettersRef = LUA_NOREF;
  bool hasProperties = false;
  std::vector<BaseLink> bases;
  std::map<std::string, OverloadSet, std::less<>> methodOverloads;
  std::map<std::string, OverloadSet, std::less<>> staticOverloads;
  std::vector<MemberInfo> members;  // registration order, overloads and re-registrations merged
  MemberInfo& Member(std::string_view memberName, MemberKind kind);
};

struct EnumInfo {
  std::string name;
  std::vector<std::pair<std::string, lua_Integer>> values;
};

// The source of a module found by a module searcher.
struct ModuleSource {
  std::string bytes;
  std::string chunkName;  // shown in error messages and tracebacks
};
using ModuleSearcher = std::function<std::optional<ModuleSource>(const std::string& moduleName)>;

// Requests to stop the calls running now (State::StopRunningCalls), counted; written from signal
// handlers, so lock-free.
inline std::atomic<uint32_t> stopRequests{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free);

// The time bound of calls from native code into a state (State::SetCallTimeLimit). A call is timed
// from the first check of the count hook inside it, which keeps a clock read out of every call.
struct CallBound {
  double seconds = 0;     // 0: unbounded
  uint64_t calls = 0;     // outermost calls begun
  uint64_t seenCall = 0;  // the call the hook last checked
  std::chrono::steady_clock::time_point seenAt;
  uint32_t stopsAtEntry = 0;  // stopRequests when the outermost call began
  bool stopped = false;       // the running call was interrupted because of a stop request
};

class Core {
 public:
  explicit Core(lua_State* state);
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  ClassInfo* Find(int typeId) const {
    return static_cast<size_t>(typeId) < byTypeId.size() ? byTypeId[typeId] : nullptr;
  }
  ClassInfo* FindDynamic(const std::type_info& type) const;
  bool IsBoxMetatable(const void* metatable) const { return byMetatable.contains(metatable); }
  // The class record of a C++ type, created (unpublished, named after the C++ type) on first use.
  // `current` is the running thread of this state.
  ClassInfo* Ensure(lua_State* current, int typeId, const std::type_info& type, Ownership rule);
  const EnumInfo* FindEnum(int typeId) const;

  lua_State* L;  // the main thread
  std::shared_ptr<Link> link;
  int depth = 0;          // native calls into Lua in progress
  bool orphaned = false;  // the owning State is gone; close when depth returns to 0
  // Bound native functions running (called by a script, a finaliser or a metamethod). With this
  // and `depth` both 0, no Lua frame is below the native code that runs (see kHandlerSlot).
  // Not next to `depth`: every call from native code tests both just after the call before it
  // wrote `depth`, and a compiler reading the two in one wide load would make the processor wait
  // for that write to reach its cache (the store cannot be forwarded to a wider load).
  int boundCalls = 0;
  CallBound bound;
  std::vector<ClassInfo*> byTypeId;
  std::unordered_map<const void*, ClassInfo*> byMetatable;
  std::unordered_map<std::type_index, ClassInfo*> byType;
  std::vector<std::unique_ptr<ClassInfo>> classes;
  std::vector<std::unique_ptr<Callable>> callables;
  std::unordered_map<int, EnumInfo> enums;
  std::vector<std::unique_ptr<ModuleSearcher>> searchers;
  // Told of every error that reaches native code from outside any script (see State).
  std::function<void(const CallError&)> uncaughtError;
};

inline Core& CoreOf(lua_State* L) { return **static_cast<Core**>(lua_getextraspace(L)); }

// Closes the lua_State and frees the Core. Every handle turns inert first.
void DestroyCore(Core* core);

// Brackets every native entry into the Lua VM, so that a state whose owner goes away while one of
// its scripts is running (a script asking for a restart, say) is closed only once that script has
// returned.
class CallScope {
 public:
  explicit CallScope(Core* core) : core_(core) {
    if (core_->depth++ == 0) {
      ++core_->bound.calls;
      core_->bound.stopsAtEntry = stopRequests.load(std::memory_order_relaxed);
      core_->bound.stopped = false;
    }
  }
  ~CallScope() {
    if (--core_->depth == 0 && core_->orphaned) DestroyCore(core_);
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  Core* core_;
};

// A small dense number per C++ type, the index of its class record in every Core.
int NextTypeId();
template <class T>
int TypeId() {
  static const int id = NextTypeId();
  return id;
}

// The class record of T in the state of L, created on first use.
template <class T>
ClassInfo* ClassOf(lua_State* L) {
  Core& core = CoreOf(L);
  if (ClassInfo* found = core.Find(TypeId<T>())) return found;
  return core.Ensure(L, TypeId<T>(), typeid(T), kOwnership<T>);
}

}  // namespace quill::platform::lua
