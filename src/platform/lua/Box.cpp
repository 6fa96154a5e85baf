/*
 * Builds the userdata that stands for native objects in Lua and the metatable that gives it
 * behaviour. NewBox attaches the metatable made by CreateInstanceMetatable, and the metamethods
 * find the box again through BoxAt, which recognises it by that metatable. PushCached finds the
 * userdata that Remember recorded for an address, so CreateIdentityCache must have run before
 * either. Boxes and closures hold ClassInfo by raw pointer, so the records must outlive them.
 */
#include "platform/lua/Box.h"

#include <cstdio>
#include <new>

#include "platform/lua/StackGuard.h"

namespace quill::platform::lua {

namespace {

char kIdentityCacheKey;

// Finalisers may also be called by hand from a script (through the metatable); they are idempotent
// and leave an empty box behind, which reads as released.
int BoxGc(lua_State* L) {
  Box* box = BoxAt(L, 1);
  if (box == nullptr) return 0;
  ClassInfo* cls = box->cls;
  Core& core = CoreOf(L);
  ++core.boundCalls;  // a native destructor runs below the collector's call
  if (box->release != nullptr && box->ptr != nullptr) box->release(box->ptr);
  --core.boundCalls;
  // Destroying the old box first drops its shared reference and weak token; constructing over it
  // would leak them.
  box->~Box();
  new (box) Box();
  // BoxAt rejects a box without a class. Keeping it lets tostring still print the name of a
  // released object.
  box->cls = cls;
  return 0;
}

// Two userdata are equal when they stand for the same object address. A released box has a null
// identity and equals no other box.
int BoxEq(lua_State* L) {
  Box* a = BoxAt(L, 1);
  Box* b = BoxAt(L, 2);
  lua_pushboolean(L, a != nullptr && b != nullptr && a->identity == b->identity &&
                         a->identity != nullptr);
  return 1;
}

int BoxToString(lua_State* L) {
  Box* box = BoxAt(L, 1);
  if (box == nullptr) return luaL_error(L, "not a bound object");
  if (Live(*box) == nullptr) {
    lua_pushfstring(L, "%s (destroyed)", box->cls->name.c_str());
  } else {
    lua_pushfstring(L, "%s: %p", box->cls->name.c_str(), box->identity);
  }
  return 1;
}

// __newindex of instances. Upvalues: setters, getters, methods, the class record.
int InstanceNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_gettable(L, lua_upvalueindex(1)) == LUA_TFUNCTION) {
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 3);
    lua_call(L, 2, 0);
    return 0;
  }
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  // A name with a getter or method exists but cannot be assigned: without a setter, counter.Total
  // = 3 reports 'Demo.Counter.Total' is read-only.
  bool known = lua_gettable(L, lua_upvalueindex(2)) != LUA_TNIL;
  lua_pop(L, 1);
  if (!known) {
    lua_pushvalue(L, 2);
    known = lua_gettable(L, lua_upvalueindex(3)) != LUA_TNIL;
    lua_pop(L, 1);
  }
  const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(4)));
  const char* key = luaL_tolstring(L, 2, nullptr);
  return luaL_error(L, known ? "'%s.%s' is read-only" : "'%s' has no member '%s'",
                    cls->name.c_str(), key);
}

}  // namespace

// __index of instances of classes with properties. Upvalues: methods, getters.
int InstanceIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  // Methods win over getters, and the lookup includes inherited methods, so a base's method hides
  // a property of the same name.
  if (lua_gettable(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  if (lua_gettable(L, lua_upvalueindex(2)) == LUA_TNIL) return 1;
  lua_pushvalue(L, 1);
  lua_call(L, 1, 1);
  return 1;
}

// `expected` only speeds up the check: a box of another class is returned too, so callers must
// still check box->cls or Upcast before using ptr.
Box* BoxAt(lua_State* L, int index, const ClassInfo* expected) {
  if (lua_type(L, index) != LUA_TUSERDATA || lua_getmetatable(L, index) == 0) return nullptr;
  const void* metatable = lua_topointer(L, -1);
  lua_pop(L, 1);
  if ((expected == nullptr || metatable != expected->metatable) &&
      !CoreOf(L).IsBoxMetatable(metatable)) {
    return nullptr;
  }
  auto* box = static_cast<Box*>(lua_touserdata(L, index));
  return box->cls != nullptr ? box : nullptr;
}

// Searches the base links depth first, adjusting the pointer at each link because a base may sit
// at another offset. A null `p` gives null even for related classes.
void* Upcast(const ClassInfo* from, const ClassInfo* to, void* p) {
  if (from == to) return p;
  for (const BaseLink& link : from->bases) {
    if (void* up = Upcast(link.base, to, link.up(p))) return up;
  }
  return nullptr;
}

bool PushCached(lua_State* L, const void* identity, const ClassInfo* cls) {
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kIdentityCacheKey);
  if (lua_rawgetp(L, -1, identity) == LUA_TUSERDATA) {
    auto* box = static_cast<Box*>(lua_touserdata(L, -1));
    // An address can be reused after its object dies, or be shared by an object and its first
    // member, so the entry must be live, still hold this address and fit the class.
    if (Live(*box) != nullptr && box->identity == identity &&
        (box->cls == cls || Upcast(box->cls, cls, box->ptr) != nullptr)) {
      lua_remove(L, -2);
      return true;
    }
  }
  lua_pop(L, 2);
  return false;
}

Box* NewBox(lua_State* L, ClassInfo* cls, size_t extra, size_t align, void** extraMemory) {
  // The spare align - 1 bytes cover the worst shift: 24 bytes aligned to 16 reserve 39, and losing
  // up to 15 still leaves 24.
  const size_t room = extra == 0 ? 0 : extra + align - 1;
  void* memory = lua_newuserdatauv(L, sizeof(Box) + room, 0);
  Box* box = new (memory) Box();
  box->cls = cls;
  box->rule = cls->rule;
  if (extra != 0) {
    void* after = static_cast<char*>(memory) + sizeof(Box);
    size_t space = room;
    *extraMemory = std::align(align, extra, after, space);
  }
  // Attached only after construction, because from then on the collector may run BoxGc on the box.
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatableRef);
  lua_setmetatable(L, -2);
  return box;
}

void Remember(lua_State* L, int index) {
  QUILL_LUA_STACK_GUARD(L, 0);
  // The pushes below would shift a relative index.
  index = lua_absindex(L, index);
  const auto* box = static_cast<const Box*>(lua_touserdata(L, index));
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kIdentityCacheKey);
  lua_pushvalue(L, index);
  lua_rawsetp(L, -2, box->identity);
  lua_pop(L, 1);
}

void CreateIdentityCache(lua_State* L) {
  QUILL_LUA_STACK_GUARD(L, 0);
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  // Weak values keep the cache from holding every remembered userdata alive.
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kIdentityCacheKey);
}

void CreateInstanceMetatable(lua_State* L, ClassInfo* cls) {
  QUILL_LUA_STACK_GUARD(L, 0);
  lua_newtable(L);
  cls->metatable = lua_topointer(L, -1);
  lua_pushstring(L, cls->name.c_str());
  lua_setfield(L, -2, "__name");

  lua_newtable(L);  // methods; also __index while the class has no properties
  lua_pushvalue(L, -1);
  cls->methodsRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_setfield(L, -2, "__index");
  lua_newtable(L);
  cls->gettersRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_newtable(L);
  cls->settersRef = luaL_ref(L, LUA_REGISTRYINDEX);

  // The push order sets the upvalue numbers InstanceNewIndex reads. The tables are shared, not
  // copied, so members registered later are seen.
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->settersRef);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->gettersRef);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->methodsRef);
  lua_pushlightuserdata(L, cls);
  lua_pushcclosure(L, &InstanceNewIndex, 4);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, &BoxGc);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, &BoxEq);
  lua_setfield(L, -2, "__eq");
  lua_pushcfunction(L, &BoxToString);
  lua_setfield(L, -2, "__tostring");
  cls->metatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

}  // namespace quill::platform::lua
