#pragma once
// Internal to the binding layer: the userdata through which a native object is seen from Lua.
//
// Every bound object is one full userdata whose memory starts with a Box and whose metatable is the
// instance metatable of its class record. The box says how the object is held (its class's
// Ownership rule) and where it is; objects held by value live in the same userdata, after the box.
// Objects held by pointer have one Lua identity: pushing the same object again yields the same
// userdata while it is alive (a weak-valued cache keyed by the object's address).
#include <lua.hpp>

#include <memory>

#include "platform/Ref.h"
#include "platform/lua/Core.h"

namespace quill::platform::lua {

struct Box {
  ClassInfo* cls = nullptr;
  void* ptr = nullptr;             // the object as a pointer to cls's C++ type; null once released
  const void* identity = nullptr;  // the complete object's address: the identity-cache key
  Ownership rule = Ownership::Value;
  std::weak_ptr<LifeToken> life;         // Weak: expires when the scene object is destroyed
  std::shared_ptr<void> keep;            // Shared: keeps the object alive
  void (*release)(void*) = nullptr;      // Value: destroys (or deletes) the owned object
};

// The object, or nullptr once it is destroyed (Weak) or released.
inline void* Live(const Box& box) {
  if (box.rule == Ownership::Weak && box.life.expired()) return nullptr;
  return box.ptr;
}

// The box at `index`, or nullptr when the value there is not a bound object of this state.
// `expected` (may be null) makes the common case — exactly that class — one pointer comparison.
Box* BoxAt(lua_State* L, int index, const ClassInfo* expected = nullptr);

// `p` (a pointer to `from`'s type) as a pointer to `to`'s type, or nullptr when `from` is neither
// `to` nor derived from it.
void* Upcast(const ClassInfo* from, const ClassInfo* to, void* p);

// Pushes the userdata already standing for `identity` when it holds a live object of `cls` or of a
// class derived from it, and returns true; otherwise pushes nothing and returns false.
bool PushCached(lua_State* L, const void* identity, const ClassInfo* cls);

// Pushes a new userdata of `cls` with `extra` bytes after the box (`*extraMemory` receives them,
// aligned to `align`). The box is constructed with cls and rule set; the caller fills the rest.
Box* NewBox(lua_State* L, ClassInfo* cls, size_t extra = 0, size_t align = 1,
            void** extraMemory = nullptr);

// Makes the userdata on top of the stack the identity of its box's object.
void Remember(lua_State* L, int index);

// Creates the instance metatable of a new class record (garbage collection, equality, names).
void CreateInstanceMetatable(lua_State* L, ClassInfo* cls);

// __index of instances of classes with properties (upvalues: methods table, getters table).
int InstanceIndex(lua_State* L);

// Sets the registry-wide identity cache up; called once per state.
void CreateIdentityCache(lua_State* L);

}  // namespace quill::platform::lua
