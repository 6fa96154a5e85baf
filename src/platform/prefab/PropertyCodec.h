#pragma once
// How a property value of each C++ type is written in prefab JSON, and read back with every type
// checked (a value of the wrong shape is a warning, never an exception):
//   bool                 true / false
//   int, float, double   a number (ints must be whole and within range)
//   std::string          a string
//   Vec2, Vec3           [x, y] / [x, y, z] (z may be left out)
//   Colour               [r, g, b] or [r, g, b, a], or "#RRGGBB" / "#RRGGBBAA"
//   Rotation             [x, y, z] Euler degrees, or [x, y, z, w] a quaternion
//   std::shared_ptr<A>   an asset of type A (TextureAsset, AudioAsset, ...), see PrefabContext.h
//   std::shared_ptr<DrawMaterial>  a material
//   T* (SceneObject or a component type)  an object reference; a component is found on the named
//                        object
// Each codec names its form (kForm) for the checks and references made from the registry's records.
// Main thread only.
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "platform/Component.h"
#include "platform/SceneObject.h"
#include "platform/bundle/Asset.h"
#include "platform/prefab/PrefabContext.h"
#include "platform/ui/DrawMaterial.h"
#include "platform/ui/Vector.h"

namespace quill::platform {

template <class V, class = void>
struct PropertyCodec;

// References to objects and components are set after every object of the tree exists.
template <class V>
inline constexpr bool kIsReference = std::is_pointer_v<V>;

std::optional<Vec3> ReadNumbers(const nlohmann::json& value, size_t minimum, size_t maximum,
                                double* fourth);
std::optional<Colour> ReadColour(const nlohmann::json& value);

template <>
struct PropertyCodec<bool> {
  static constexpr const char* kForm = "bool";
  static std::optional<bool> Read(const nlohmann::json& v, LoadContext&) {
    if (!v.is_boolean()) return std::nullopt;
    return v.get<bool>();
  }
  static nlohmann::json Write(bool v, SaveContext&) { return v; }
};

template <class N>
struct PropertyCodec<N, std::enable_if_t<std::is_arithmetic_v<N> && !std::is_same_v<N, bool>>> {
  static constexpr const char* kForm = std::is_integral_v<N> ? "integer" : "number";
  static std::optional<N> Read(const nlohmann::json& v, LoadContext&) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    if constexpr (std::is_integral_v<N>) {
      if (d != std::floor(d) || d < static_cast<double>(std::numeric_limits<N>::min()) ||
          d > static_cast<double>(std::numeric_limits<N>::max())) {
        return std::nullopt;
      }
    }
    if (!std::isfinite(d)) return std::nullopt;
    return static_cast<N>(d);
  }
  static nlohmann::json Write(N v, SaveContext&) { return v; }
};

template <>
struct PropertyCodec<std::string> {
  static constexpr const char* kForm = "string";
  static std::optional<std::string> Read(const nlohmann::json& v, LoadContext&) {
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
  }
  static nlohmann::json Write(const std::string& v, SaveContext&) { return v; }
};

template <>
struct PropertyCodec<Vec2> {
  static constexpr const char* kForm = "vec2";
  static std::optional<Vec2> Read(const nlohmann::json& v, LoadContext&) {
    const auto n = ReadNumbers(v, 2, 2, nullptr);
    if (!n) return std::nullopt;
    return n->XY();
  }
  static nlohmann::json Write(Vec2 v, SaveContext&) { return {v.x, v.y}; }
};

template <>
struct PropertyCodec<Vec3> {
  static constexpr const char* kForm = "vec3";
  static std::optional<Vec3> Read(const nlohmann::json& v, LoadContext&) {
    return ReadNumbers(v, 2, 3, nullptr);
  }
  static nlohmann::json Write(Vec3 v, SaveContext&) { return {v.x, v.y, v.z}; }
};

template <>
struct PropertyCodec<Colour> {
  static constexpr const char* kForm = "colour";
  static std::optional<Colour> Read(const nlohmann::json& v, LoadContext&) { return ReadColour(v); }
  static nlohmann::json Write(Colour c, SaveContext&) { return {c.r, c.g, c.b, c.a}; }
};

template <>
struct PropertyCodec<Rotation> {
  static constexpr const char* kForm = "rotation";
  static std::optional<Rotation> Read(const nlohmann::json& v, LoadContext&) {
    double w = 0;
    const auto n = ReadNumbers(v, 3, 4, &w);
    if (!n) return std::nullopt;
    if (v.size() == 3) return Rotation::FromEuler(*n);
    return Rotation{n->x, n->y, n->z, w};
  }
  static nlohmann::json Write(const Rotation& r, SaveContext&) { return {r.x, r.y, r.z, r.w}; }
};

template <>
struct PropertyCodec<std::shared_ptr<DrawMaterial>> {
  static constexpr const char* kForm = "material";
  static std::optional<std::shared_ptr<DrawMaterial>> Read(const nlohmann::json& v, LoadContext& c) {
    if (v.is_null()) return std::shared_ptr<DrawMaterial>();
    auto material = c.ResolveMaterial(v);
    if (material == nullptr) return std::nullopt;
    return material;
  }
  static nlohmann::json Write(const std::shared_ptr<DrawMaterial>& m, SaveContext& c) {
    return c.MaterialRef(m);
  }
};

template <class A>
struct PropertyCodec<std::shared_ptr<A>, std::enable_if_t<std::is_base_of_v<Asset, A>>> {
  static constexpr const char* kForm = "asset";
  static std::optional<std::shared_ptr<A>> Read(const nlohmann::json& v, LoadContext& c) {
    if (v.is_null()) return std::shared_ptr<A>();
    auto asset = c.ResolveAsset(v);
    if (asset == nullptr) return std::nullopt;
    auto typed = std::dynamic_pointer_cast<A>(asset);
    if (typed == nullptr) {
      c.Warn("'" + asset->Name() + "' is not of the expected asset type");
      return std::nullopt;
    }
    return typed;
  }
  static nlohmann::json Write(const std::shared_ptr<A>& a, SaveContext& c) { return c.AssetRef(a); }
};

template <class T>
struct PropertyCodec<T*, std::enable_if_t<std::is_base_of_v<SceneObject, T> ||
                                          std::is_base_of_v<Component, T>>> {
  static constexpr const char* kForm = "object";
  static std::optional<T*> Read(const nlohmann::json& v, LoadContext& c) {
    if (v.is_null()) return static_cast<T*>(nullptr);
    SceneObject* object = c.ResolveObject(v);
    if (object == nullptr) return std::nullopt;
    if constexpr (std::is_base_of_v<SceneObject, T>) {
      return object;
    } else {
      T* component = object->GetComponent<T>();
      if (component == nullptr) {
        c.Warn("'" + object->Name() + "' has no component of the referenced type");
        return std::nullopt;
      }
      return component;
    }
  }
  static nlohmann::json Write(const T* p, SaveContext& c) {
    if constexpr (std::is_base_of_v<SceneObject, T>) {
      return c.ObjectRef(p);
    } else {
      return c.ObjectRef(p != nullptr && p->IsAlive() ? &p->Object() : nullptr);
    }
  }
};

}  // namespace quill::platform
