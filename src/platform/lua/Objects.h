#pragma once
// Conversions of bound native objects, by their class's Ownership rule (Ownership.h).
//
//   T* / T& parameters   any rule; a pointer borrowed for the duration of the call. T* accepts nil
//                        and destroyed objects (as nullptr); T& requires a live object.
//   T by value           Value classes: a copy.
//   std::shared_ptr<T>   Shared classes.
//   Ref<T>               Weak classes (scene objects, components); nil and destroyed give null.
// Pushing: T* / T& (Weak, Borrowed, and Shared classes that derive from enable_shared_from_this)
// push the object itself, with one Lua identity per object; a destroyed scene object pushes nil.
// Values and unique_ptrs of Value classes move into a userdata that Lua owns. A polymorphic object
// is pushed as its most derived registered class, so its own methods are reachable.
//
// A class crossing the boundary before it is registered gets a record named after its C++ type; it
// can be passed around and tested with IsNull but has no members until registered.
#include <lua.hpp>

#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "platform/Ref.h"
#include "platform/TypeName.h"
#include "platform/lua/Box.h"
#include "platform/lua/Convert.h"

namespace quill::platform::lua {

// True when `from` is `to` or derives from it.
bool IsA(const ClassInfo* from, const ClassInfo* to);

// True for nil, nothing, and bound objects that were destroyed or released: the null test scripts
// use for scene objects (a destroyed object is still a userdata, so `== nil` cannot tell).
bool IsNull(lua_State* L, int index);
// The same as a lua_CFunction: IsNull(value) -> boolean.
int IsNullFunction(lua_State* L);

template <class T>
std::string ClassNameOf(lua_State* L) {
  if (ClassInfo* cls = CoreOf(L).Find(TypeId<T>())) return cls->name;
  return SimpleTypeName(typeid(T));
}

enum class Found { Object, Nil, Dead, Other };

// Reads a bound object of class T or of a class derived from it.
template <class T>
Found ObjectAt(lua_State* L, int index, T*& out, Box** boxOut = nullptr) {
  ClassInfo* want = CoreOf(L).Find(TypeId<T>());
  Box* box = BoxAt(L, index, want);
  if (box == nullptr) return lua_isnoneornil(L, index) ? Found::Nil : Found::Other;
  if (want == nullptr || (box->cls != want && !IsA(box->cls, want))) return Found::Other;
  void* p = Live(*box);
  if (p == nullptr) return Found::Dead;
  out = static_cast<T*>(box->cls == want ? p : Upcast(box->cls, want, p));
  if (boxOut != nullptr) *boxOut = box;
  return Found::Object;
}

void PushHandle(lua_State* L, ClassInfo* cls, void* ptr, const void* identity,
                std::weak_ptr<LifeToken> life, std::shared_ptr<void> keep);

// Chooses the class record an object is pushed as: its dynamic class when that is registered.
template <class T>
ClassInfo* PushClass(lua_State* L, T* p, void*& ptr, const void*& identity) {
  using C = std::remove_cv_t<T>;
  ClassInfo* cls = ClassOf<C>(L);
  ptr = const_cast<C*>(p);
  identity = ptr;
  if constexpr (std::is_polymorphic_v<C>) {
    identity = dynamic_cast<const void*>(p);
    ClassInfo* dynamic = CoreOf(L).FindDynamic(typeid(*p));
    if (dynamic != nullptr && dynamic != cls && dynamic->rule == cls->rule) {
      // The complete object is of the dynamic class, so its address is a pointer to that class.
      cls = dynamic;
      ptr = const_cast<void*>(identity);
    }
  }
  return cls;
}

template <class T, class V>
void PushValue(lua_State* L, V&& value) {
  static_assert(kOwnership<T> == Ownership::Value,
                "only Value classes cross by value; declare the class's Ownership or pass a pointer");
  void* memory = nullptr;
  Box* box = NewBox(L, ClassOf<T>(L), sizeof(T), alignof(T), &memory);
  T* object = new (memory) T(std::forward<V>(value));
  box->ptr = object;
  box->identity = object;
  box->release = [](void* o) { static_cast<T*>(o)->~T(); };
}

template <class T>
void PushPointer(lua_State* L, T* p) {
  using C = std::remove_cv_t<T>;
  constexpr Ownership rule = kOwnership<C>;
  if (p == nullptr) {
    lua_pushnil(L);
    return;
  }
  if constexpr (rule == Ownership::Value) {
    PushValue<C>(L, *p);
  } else {
    void* ptr = nullptr;
    const void* identity = nullptr;
    ClassInfo* cls = PushClass(L, p, ptr, identity);
    if constexpr (rule == Ownership::Weak) {
      if (!p->IsAlive()) {
        lua_pushnil(L);
        return;
      }
      PushHandle(L, cls, ptr, identity, p->LifeHandle(), nullptr);
    } else if constexpr (rule == Ownership::Shared) {
      static_assert(requires { p->shared_from_this(); },
                    "push a Shared class as std::shared_ptr, or derive it from "
                    "std::enable_shared_from_this");
      PushHandle(L, cls, ptr, identity, {}, std::const_pointer_cast<C>(p->shared_from_this()));
    } else {
      PushHandle(L, cls, ptr, identity, {}, nullptr);
    }
  }
}

template <class T>
struct ObjectConvert {
  static_assert(std::is_class_v<T>, "no Lua conversion for this type");
  static constexpr bool kObject = true;
  static bool Is(lua_State* L, int i) {
    T* p = nullptr;
    return ObjectAt<T>(L, i, p) == Found::Object;
  }
  static std::optional<T> Read(lua_State* L, int i) {
    T* p = nullptr;
    if (ObjectAt<T>(L, i, p) != Found::Object) return std::nullopt;
    return *p;
  }
  static void Push(lua_State* L, const T& v) { PushValue<T>(L, v); }
  static void Push(lua_State* L, T&& v) { PushValue<T>(L, std::move(v)); }
  static std::string Expected(lua_State* L) { return ClassNameOf<T>(L); }
};

template <class T>
struct Convert<T*, std::enable_if_t<std::is_class_v<T>>> : ValueConvert {
  using C = std::remove_cv_t<T>;
  static bool Is(lua_State* L, int i) {
    C* p = nullptr;
    return ObjectAt<C>(L, i, p) != Found::Other;
  }
  static std::optional<T*> Read(lua_State* L, int i) {
    C* p = nullptr;
    const Found found = ObjectAt<C>(L, i, p);
    if (found == Found::Other) return std::nullopt;
    return found == Found::Object ? p : nullptr;
  }
  static void Push(lua_State* L, T* p) { PushPointer(L, p); }
  static std::string Expected(lua_State* L) { return ClassNameOf<C>(L) + " or nil"; }
};

template <class T>
struct Convert<std::shared_ptr<T>> : ValueConvert {
  using C = std::remove_cv_t<T>;
  static_assert(kOwnership<C> == Ownership::Shared,
                "std::shared_ptr crosses only for classes declared Shared");
  static bool Is(lua_State* L, int i) { return Read(L, i).has_value(); }
  static std::optional<std::shared_ptr<T>> Read(lua_State* L, int i) {
    C* p = nullptr;
    Box* box = nullptr;
    const Found found = ObjectAt<C>(L, i, p, &box);
    if (found == Found::Other) return std::nullopt;
    if (found != Found::Object) return std::shared_ptr<T>();
    if (box->rule != Ownership::Shared) return std::nullopt;
    return std::shared_ptr<T>(box->keep, p);
  }
  static void Push(lua_State* L, const std::shared_ptr<T>& sp) {
    if (!sp) {
      lua_pushnil(L);
      return;
    }
    void* ptr = nullptr;
    const void* identity = nullptr;
    ClassInfo* cls = PushClass(L, sp.get(), ptr, identity);
    PushHandle(L, cls, ptr, identity, {}, std::const_pointer_cast<C>(sp));
  }
  static std::string Expected(lua_State* L) { return ClassNameOf<C>(L) + " or nil"; }
};

template <class T>
struct Convert<Ref<T>> : ValueConvert {
  static_assert(kOwnership<T> == Ownership::Weak, "Ref crosses only for scene objects");
  static bool Is(lua_State* L, int i) { return Read(L, i).has_value(); }
  static std::optional<Ref<T>> Read(lua_State* L, int i) {
    T* p = nullptr;
    const Found found = ObjectAt<T>(L, i, p);
    if (found == Found::Other) return std::nullopt;
    return found == Found::Object ? Ref<T>(p) : Ref<T>();
  }
  static void Push(lua_State* L, const Ref<T>& r) { PushPointer(L, r.Get()); }
  static std::string Expected(lua_State* L) { return ClassNameOf<T>(L) + " or nil"; }
};

// A heap object of a Value class handed to Lua, which deletes it when collected.
template <class T, class D>
struct Convert<std::unique_ptr<T, D>> : ValueConvert {
  static_assert(kOwnership<T> == Ownership::Value && std::is_same_v<D, std::default_delete<T>>,
                "unique_ptr crosses only for Value classes with the default deleter");
  static void Push(lua_State* L, std::unique_ptr<T, D>&& p) {
    if (!p) {
      lua_pushnil(L);
      return;
    }
    Box* box = NewBox(L, ClassOf<T>(L));
    box->ptr = p.release();
    box->identity = box->ptr;
    box->release = [](void* o) { delete static_cast<T*>(o); };
  }
  static std::string Expected(lua_State* L) { return ClassNameOf<T>(L) + " or nil"; }
};

}  // namespace quill::platform::lua
