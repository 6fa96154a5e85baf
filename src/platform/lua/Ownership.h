#pragma once
// How objects of a native class cross into Lua: one rule per class, fixed at compile time.
//
// This header includes no Lua header, so a native header may declare the rule of its class next to
// the class when more than one Lua face pushes or reads it:
//
//   QUILL_LUA_OWNERSHIP(quill::Manifest, Shared)   // at global namespace scope
//
// The rule must be visible wherever the class crosses the boundary (every *_lua.cpp that pushes or
// reads it), or the translation units disagree about the class.
#include <concepts>
#include <type_traits>

#include "platform/Ref.h"

namespace quill::platform::lua {

enum class Ownership {
  // Scene objects and components (everything derived from platform::Living): Lua holds a weak
  // handle; once the object is destroyed the handle tests null and calls on it raise an error.
  Weak,
  // Lua holds a std::shared_ptr; the object lives while native code or any Lua reference holds it.
  Shared,
  // Lua owns its own copy; pushing copies (or moves) the native value into a new userdata.
  Value,
  // Lua holds a plain pointer. Only for objects that outlive every Lua state (process-wide
  // services without a scene object).
  Borrowed,
};

template <class T>
consteval Ownership DefaultOwnership() {
  if constexpr (std::derived_from<T, Living>) {
    return Ownership::Weak;
  } else {
    return Ownership::Value;
  }
}

// Specialise (or use QUILL_LUA_OWNERSHIP) for Shared and Borrowed classes.
template <class T>
struct OwnershipOf {
  static constexpr Ownership value = DefaultOwnership<T>();
};

template <class T>
inline constexpr Ownership kOwnership = OwnershipOf<std::remove_cv_t<T>>::value;

}  // namespace quill::platform::lua

#define QUILL_LUA_OWNERSHIP(Type, Rule)                                                   \
  template <>                                                                             \
  struct quill::platform::lua::OwnershipOf<Type> {                                        \
    static constexpr ::quill::platform::lua::Ownership value =                            \
        ::quill::platform::lua::Ownership::Rule;                                          \
  }
