#pragma once
// Conversions between C++ values and Lua values.
//
// Convert<T> says how one C++ type crosses the boundary:
//   static constexpr bool kObject   true for bound classes (they cross as userdata, see Objects.h)
//   static bool Is(L, index)        a cheap type test (used to choose among overloads)
//   static std::optional<T> Read(L, index)   the value, or nullopt when it does not convert
//   static void Push(L, value)
//   static std::string Expected(L)  how error messages name the type ("int32", "list of string")
//   static std::string Got(L, index) (optional) what was found instead, in detail
// Reading never raises a Lua error and never runs a metamethod (tables are read raw), so it is safe
// inside C++ scopes. Strings are not coerced to numbers nor numbers to strings. Integers must be
// Lua integers or floats with an integral value within the C++ type's range.
//
// Byte arrays (std::vector<uint8_t>) are Lua strings; other vectors are lists (1..n); maps are
// tables; std::optional<T> is T or nil. Every class type without a conversion of its own is a
// bound class (Objects.h). Add a specialisation to teach the layer another value type.
//
// Include "platform/lua/Lua.h" rather than this header: the object conversions complete it.
#include <lua.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/lua/Core.h"
#include "platform/lua/Errors.h"

namespace quill::platform::lua {

template <class T>
struct ObjectConvert;  // Objects.h

template <class T, class Enable = void>
struct Convert : ObjectConvert<T> {};

// "expected X, got Y" in detail for the value at `index`.
template <class T>
std::string GotFor(lua_State* L, int index) {
  if constexpr (requires { Convert<T>::Got(L, index); }) {
    return Convert<T>::Got(L, index);
  } else {
    return GotName(L, index);
  }
}

struct ValueConvert {
  static constexpr bool kObject = false;
};

template <>
struct Convert<bool> : ValueConvert {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
  static std::optional<bool> Read(lua_State* L, int i) {
    if (!Is(L, i)) return std::nullopt;
    return lua_toboolean(L, i) != 0;
  }
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
  static std::string Expected(lua_State*) { return "boolean"; }
};

template <class T>
struct Convert<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
    : ValueConvert {
  static bool Is(lua_State* L, int i) { return Read(L, i).has_value(); }
  static std::optional<T> Read(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TNUMBER) return std::nullopt;
    int isInteger = 0;
    lua_Integer v = lua_tointegerx(L, i, &isInteger);
    if (isInteger == 0 || !std::in_range<T>(v)) return std::nullopt;
    return static_cast<T>(v);
  }
  static void Push(lua_State* L, T v) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(lua_Integer)) {
      // Beyond the range of Lua integers the value goes as a float.
      if (!std::in_range<lua_Integer>(v)) {
        lua_pushnumber(L, static_cast<lua_Number>(v));
        return;
      }
    }
    lua_pushinteger(L, static_cast<lua_Integer>(v));
  }
  static std::string Expected(lua_State*) {
    return (std::is_signed_v<T> ? "int" : "uint") + std::to_string(sizeof(T) * 8);
  }
};

template <class T>
struct Convert<T, std::enable_if_t<std::is_floating_point_v<T>>> : ValueConvert {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
  static std::optional<T> Read(lua_State* L, int i) {
    if (!Is(L, i)) return std::nullopt;
    return static_cast<T>(lua_tonumber(L, i));
  }
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static std::string Expected(lua_State*) { return "number"; }
};

template <>
struct Convert<std::string> : ValueConvert {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::optional<std::string> Read(lua_State* L, int i) {
    if (!Is(L, i)) return std::nullopt;
    size_t size = 0;
    const char* data = lua_tolstring(L, i, &size);
    return std::string(data, size);
  }
  static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string Expected(lua_State*) { return "string"; }
};

// A view into the Lua string; valid while that string is on the stack (the call's arguments are).
template <>
struct Convert<std::string_view> : ValueConvert {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::optional<std::string_view> Read(lua_State* L, int i) {
    if (!Is(L, i)) return std::nullopt;
    size_t size = 0;
    const char* data = lua_tolstring(L, i, &size);
    return std::string_view(data, size);
  }
  static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string Expected(lua_State*) { return "string"; }
};

template <>
struct Convert<const char*> : ValueConvert {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::optional<const char*> Read(lua_State* L, int i) {
    if (!Is(L, i)) return std::nullopt;
    return lua_tostring(L, i);
  }
  static void Push(lua_State* L, const char* v) {
    if (v == nullptr) {
      lua_pushnil(L);
    } else {
      lua_pushstring(L, v);
    }
  }
  static std::string Expected(lua_State*) { return "string"; }
};

// String literals, for pushing.
template <size_t N>
struct Convert<char[N]> : ValueConvert {
  static void Push(lua_State* L, const char (&v)[N]) { lua_pushstring(L, v); }
};

template <>
struct Convert<std::nullptr_t> : ValueConvert {
  static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i); }
  static std::optional<std::nullptr_t> Read(lua_State* L, int i) {
    if (!Is(L, i)) return std::nullopt;
    return nullptr;
  }
  static void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
  static std::string Expected(lua_State*) { return "nil"; }
};

// The calling state itself, for functions that want it (a parameter of this type takes no
// argument from the script).
template <>
struct Convert<lua_State*> : ValueConvert {};

// Byte arrays travel as Lua strings.
template <>
struct Convert<std::vector<uint8_t>> : ValueConvert {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::optional<std::vector<uint8_t>> Read(lua_State* L, int i) {
    if (!Is(L, i)) return std::nullopt;
    size_t size = 0;
    const auto* data = reinterpret_cast<const uint8_t*>(lua_tolstring(L, i, &size));
    return std::vector<uint8_t>(data, data + size);
  }
  static void Push(lua_State* L, const std::vector<uint8_t>& v) {
    lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
  }
  static std::string Expected(lua_State*) { return "string (bytes)"; }
};

template <class T>
struct Convert<std::optional<T>> : ValueConvert {
  static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || Convert<T>::Is(L, i); }
  static std::optional<std::optional<T>> Read(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return std::optional<T>();
    auto v = Convert<T>::Read(L, i);
    if (!v) return std::nullopt;
    return std::optional<T>(std::move(*v));
  }
  static void Push(lua_State* L, const std::optional<T>& v) {
    if (v) {
      Convert<T>::Push(L, *v);
    } else {
      lua_pushnil(L);
    }
  }
  // An inner type that already takes nil (a function, a table handle) is not said to twice.
  static std::string Expected(lua_State* L) {
    std::string inner = Convert<T>::Expected(L);
    return inner.ends_with(" or nil") ? inner : inner + " or nil";
  }
  static std::string Got(lua_State* L, int i) { return GotFor<T>(L, i); }
};

template <class T>
struct Convert<std::vector<T>, std::enable_if_t<!std::is_same_v<T, uint8_t>>> : ValueConvert {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
  static std::optional<std::vector<T>> Read(lua_State* L, int i) {
    if (!Is(L, i) || !lua_checkstack(L, 2)) return std::nullopt;
    i = lua_absindex(L, i);
    const lua_Unsigned n = lua_rawlen(L, i);
    std::vector<T> out;
    out.reserve(n);
    for (lua_Unsigned k = 1; k <= n; ++k) {
      lua_rawgeti(L, i, static_cast<lua_Integer>(k));
      auto v = Convert<T>::Read(L, -1);
      lua_pop(L, 1);
      if (!v) return std::nullopt;
      out.push_back(std::move(*v));
    }
    return out;
  }
  static void Push(lua_State* L, const std::vector<T>& v) {
    lua_checkstack(L, 3);
    lua_createtable(L, static_cast<int>(v.size()), 0);
    lua_Integer k = 1;
    for (const auto& element : v) {
      Convert<T>::Push(L, element);
      lua_rawseti(L, -2, k++);
    }
  }
  static std::string Expected(lua_State* L) { return "list of " + Convert<T>::Expected(L); }
  static std::string Got(lua_State* L, int i) {
    if (!Is(L, i)) return GotName(L, i);
    i = lua_absindex(L, i);
    const lua_Unsigned n = lua_rawlen(L, i);
    for (lua_Unsigned k = 1; k <= n; ++k) {
      lua_rawgeti(L, i, static_cast<lua_Integer>(k));
      const bool ok = Convert<T>::Read(L, -1).has_value();
      std::string got = ok ? std::string() : GotFor<T>(L, -1);
      lua_pop(L, 1);
      if (!ok) return "table with " + got + " at [" + std::to_string(k) + "]";
    }
    return "table";
  }
};

namespace detail {

template <class Map>
struct MapConvert : ValueConvert {
  using K = typename Map::key_type;
  using V = typename Map::mapped_type;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
  static std::optional<Map> Read(lua_State* L, int i) {
    if (!Is(L, i) || !lua_checkstack(L, 3)) return std::nullopt;
    i = lua_absindex(L, i);
    Map out;
    lua_pushnil(L);
    while (lua_next(L, i) != 0) {
      auto key = Convert<K>::Read(L, -2);
      auto value = Convert<V>::Read(L, -1);
      lua_pop(L, 1);
      if (!key || !value) {
        lua_pop(L, 1);
        return std::nullopt;
      }
      out.insert_or_assign(std::move(*key), std::move(*value));
    }
    return out;
  }
  static void Push(lua_State* L, const Map& m) {
    lua_checkstack(L, 3);
    lua_createtable(L, 0, static_cast<int>(m.size()));
    for (const auto& [key, value] : m) {
      Convert<K>::Push(L, key);
      Convert<V>::Push(L, value);
      lua_rawset(L, -3);
    }
  }
  static std::string Expected(lua_State* L) {
    return "map of " + Convert<K>::Expected(L) + " to " + Convert<V>::Expected(L);
  }
  static std::string Got(lua_State* L, int i) {
    if (!Is(L, i)) return GotName(L, i);
    i = lua_absindex(L, i);
    lua_pushnil(L);
    while (lua_next(L, i) != 0) {
      const bool keyOk = Convert<K>::Read(L, -2).has_value();
      const bool valueOk = Convert<V>::Read(L, -1).has_value();
      if (!keyOk || !valueOk) {
        std::string got = keyOk ? GotFor<V>(L, -1) + " as a value" : GotFor<K>(L, -2) + " as a key";
        lua_pop(L, 2);
        return "table with " + got;
      }
      lua_pop(L, 1);
    }
    return "table";
  }
};

}  // namespace detail

template <class K, class V, class C, class A>
struct Convert<std::map<K, V, C, A>> : detail::MapConvert<std::map<K, V, C, A>> {};
template <class K, class V, class H, class E, class A>
struct Convert<std::unordered_map<K, V, H, E, A>>
    : detail::MapConvert<std::unordered_map<K, V, H, E, A>> {};

// Enumerations travel as integers. Once registered (Enum in Class.h) only their listed values are
// accepted, and errors list them.
std::string EnumExpected(lua_State* L, int typeId, std::string_view fallback);
bool EnumAccepts(lua_State* L, int typeId, lua_Integer value);

template <class E>
struct Convert<E, std::enable_if_t<std::is_enum_v<E>>> : ValueConvert {
  using U = std::underlying_type_t<E>;
  static bool Is(lua_State* L, int i) { return Read(L, i).has_value(); }
  static std::optional<E> Read(lua_State* L, int i) {
    auto v = Convert<U>::Read(L, i);
    if (!v || !EnumAccepts(L, TypeId<E>(), static_cast<lua_Integer>(*v))) return std::nullopt;
    return static_cast<E>(*v);
  }
  static void Push(lua_State* L, E v) { Convert<U>::Push(L, static_cast<U>(v)); }
  static std::string Expected(lua_State* L) {
    return EnumExpected(L, TypeId<E>(), Convert<U>::Expected(L));
  }
};

// Pushes any convertible value. A bound object passed by reference crosses as the object itself
// (by its class's rule), not as a copy, except for classes held by value.
template <class V>
void Push(lua_State* L, V&& value) {
  using D = std::remove_cvref_t<V>;
  if constexpr (Convert<D>::kObject && std::is_lvalue_reference_v<V> &&
                kOwnership<D> != Ownership::Value) {
    Convert<D*>::Push(L, &value);
  } else {
    Convert<D>::Push(L, std::forward<V>(value));
  }
}

template <class T>
inline constexpr bool kIsTuple = false;
template <class... T>
inline constexpr bool kIsTuple<std::tuple<T...>> = true;

// Pushes a result: a std::tuple becomes several results. Returns how many were pushed.
template <class V>
int PushResults(lua_State* L, V&& value) {
  using D = std::remove_cvref_t<V>;
  if constexpr (kIsTuple<D>) {
    return std::apply(
        [L](auto&&... elements) {
          (Push(L, std::forward<decltype(elements)>(elements)), ...);
          return static_cast<int>(sizeof...(elements));
        },
        std::forward<V>(value));
  } else {
    Push(L, std::forward<V>(value));
    return 1;
  }
}

}  // namespace quill::platform::lua
