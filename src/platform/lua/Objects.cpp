/*
 * Tests class ancestry and nullness for bound objects and pushes native pointers as userdata,
 * consulting the identity cache first so one object keeps one Lua value.
 */
#include "platform/lua/Objects.h"

namespace quill::platform::lua {

bool IsA(const ClassInfo* from, const ClassInfo* to) {
  if (from == to) return true;
  for (const BaseLink& link : from->bases) {
    if (IsA(link.base, to)) return true;
  }
  return false;
}

bool IsNull(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return true;
  Box* box = BoxAt(L, index);
  return box != nullptr && Live(*box) == nullptr;
}

int IsNullFunction(lua_State* L) {
  lua_pushboolean(L, IsNull(L, 1) ? 1 : 0);
  return 1;
}

void PushHandle(lua_State* L, ClassInfo* cls, void* ptr, const void* identity,
                std::weak_ptr<LifeToken> life, std::shared_ptr<void> keep) {
  // On a hit the cached userdata is the result, and `life` and `keep` are dropped unused.
  if (PushCached(L, identity, cls)) return;
  Box* box = NewBox(L, cls);
  box->ptr = ptr;
  box->identity = identity;
  box->life = std::move(life);
  box->keep = std::move(keep);
  Remember(L, -1);
}

}  // namespace quill::platform::lua
