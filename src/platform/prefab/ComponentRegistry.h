#pragma once
// The component registry: component types by the name prefabs use for them, with their
// properties, so that a prefab can create and configure components it knows only by name, and a
// live object tree can be written out and copied.
//
// Registering a type:
//   ComponentType<SliderWidget> type("SliderWidget");
//   type.Property<float>("value", &SliderWidget::Value, &SliderWidget::SetValue)
//       .Describe("the bar's position, 0..1")
//       .Property<LayoutRect*>("fill", &SliderWidget::FillRect, &SliderWidget::SetFillRect);
//   ComponentRegistry::Global().Add(std::move(type));
// About() and Describe() give the type and the property added last their descriptions, which the
// prefab format reference prints.
// Getters and setters may be member functions or callables taking the component. A property's
// value type V decides its JSON form (PropertyCodec.h). Custom() takes a property whose JSON the
// type reads and writes itself.
//
// Any library may add its types. Do it from start-up code that runs before the first prefab is
// instantiated: a static registration object in a static library is dropped by the linker unless
// something else in its file is used. The platform's own types are present from the start.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Component.h"
#include "platform/SceneObject.h"
#include "platform/prefab/PropertyCodec.h"
#include "platform/ui/Placement.h"

namespace quill::platform {

class ComponentTypeBase {
 public:
  struct Binding {
    std::string name;
    bool deferred;  // set after every object and component of the tree exists
    std::function<void(Component&, const nlohmann::json&, LoadContext&)> read;
    std::function<nlohmann::json(const Component&, SaveContext&)> write;
    // The value's form (a codec's kForm, "choice" with its names, or "custom": read by the type).
    std::string form = "custom";
    std::vector<std::string> choices;
    std::string description;  // what the property does, for the prefab format reference
  };

  virtual ~ComponentTypeBase() = default;
  const std::string& Name() const { return name_; }
  std::type_index Type() const { return type_; }
  // Placements are created before any other component of the tree.
  bool IsPlacement() const { return isPlacement_; }

  // Adds a component of this type to the object (its OnCreate runs), or null.
  virtual Component* Create(SceneObject& object) const = 0;
  // Applies the properties present in `properties` (immediate or deferred ones).
  void Read(Component& component, const nlohmann::json& properties, LoadContext& context,
            bool deferred) const;
  nlohmann::json Write(const Component& component, SaveContext& context) const;
  const std::vector<Binding>& Bindings() const { return bindings_; }
  // What a component of this type does, for the prefab format reference.
  const std::string& Description() const { return description_; }
  const Binding* FindBinding(std::string_view name) const;

 protected:
  ComponentTypeBase(std::string name, std::type_index type, bool isPlacement)
      : name_(std::move(name)), type_(type), isPlacement_(isPlacement) {}
  std::vector<Binding> bindings_;
  std::string description_;

 private:
  std::string name_;
  std::type_index type_;
  bool isPlacement_;
};

template <class T>
class ComponentType final : public ComponentTypeBase {
 public:
  explicit ComponentType(std::string name)
      : ComponentTypeBase(std::move(name), typeid(T), std::is_base_of_v<Placement, T>) {}

  Component* Create(SceneObject& object) const override { return object.AddComponent<T>(); }

  // The type's description, and the description of the property added last.
  ComponentType& About(std::string text) {
    description_ = std::move(text);
    return *this;
  }
  ComponentType& Describe(std::string text) {
    if (!bindings_.empty()) bindings_.back().description = std::move(text);
    return *this;
  }

  template <class V, class Get, class Set>
  ComponentType& Property(std::string name, Get get, Set set) {
    bindings_.push_back(Binding{
        std::move(name), kIsReference<V>,
        [set](Component& c, const nlohmann::json& json, LoadContext& context) {
          const size_t warned = context.Warnings().size();
          std::optional<V> value = PropertyCodec<V>::Read(json, context);
          if (value) {
            std::invoke(set, static_cast<T&>(c), std::move(*value));
          } else if (context.Warnings().size() == warned) {
            context.Warn("value of the wrong form");
          }
        },
        [get](const Component& c, SaveContext& context) -> nlohmann::json {
          return PropertyCodec<V>::Write(std::invoke(get, static_cast<const T&>(c)), context);
        },
        "custom", {}, {}});
    bindings_.back().form = PropertyCodec<V>::kForm;
    return *this;
  }

  // A property kept as one of a fixed set of names.
  template <class E, class Get, class Set>
  ComponentType& Choice(std::string name, Get get, Set set, std::vector<std::pair<std::string, E>> names) {
    bindings_.push_back(Binding{
        std::move(name), false,
        [set, names](Component& c, const nlohmann::json& json, LoadContext& context) {
          for (const auto& [text, value] : names) {
            if (json.is_string() && json.get<std::string>() == text) {
              std::invoke(set, static_cast<T&>(c), value);
              return;
            }
          }
          context.Warn("not one of the known names");
        },
        [get, names](const Component& c, SaveContext&) -> nlohmann::json {
          const E current = std::invoke(get, static_cast<const T&>(c));
          for (const auto& [text, value] : names) {
            if (value == current) return text;
          }
          return nullptr;
        },
        "custom", {}, {}});
    bindings_.back().form = "choice";
    for (const auto& entry : names) bindings_.back().choices.push_back(entry.first);
    return *this;
  }

  using CustomRead = std::function<void(T&, const nlohmann::json&, LoadContext&)>;
  using CustomWrite = std::function<nlohmann::json(const T&, SaveContext&)>;
  ComponentType& Custom(std::string name, CustomRead read, CustomWrite write, bool deferred = false) {
    bindings_.push_back(Binding{
        std::move(name), deferred,
        [read](Component& c, const nlohmann::json& json, LoadContext& context) {
          read(static_cast<T&>(c), json, context);
        },
        [write](const Component& c, SaveContext& context) {
          return write(static_cast<const T&>(c), context);
        },
        "custom", {}, {}});
    return *this;
  }
};

// Why `value` cannot be read as the binding's form ("a string is not a vec2"), or nullopt when its
// shape fits. Only the shape is checked: whether a named asset or object exists is known on load.
std::optional<std::string> MismatchOf(const ComponentTypeBase::Binding& binding, const nlohmann::json& value);

class ComponentRegistry {
 public:
  ComponentRegistry() = default;
  ComponentRegistry(const ComponentRegistry&) = delete;
  ComponentRegistry& operator=(const ComponentRegistry&) = delete;

  // The process-wide registry, holding the platform's own types from the start.
  static ComponentRegistry& Global();

  // Adds a type, or replaces the one registered for the same C++ type and name. A name taken by
  // another C++ type, or a C++ type registered under another name, is refused (logged, false).
  template <class T>
  bool Add(ComponentType<T> type) {
    return AddType(std::make_unique<ComponentType<T>>(std::move(type)));
  }

  const ComponentTypeBase* Find(std::string_view name) const;
  // The type registered for the component's exact C++ type, or null.
  const ComponentTypeBase* FindFor(const Component& component) const;
  std::vector<std::string> Names() const;

 private:
  bool AddType(std::unique_ptr<ComponentTypeBase> type);

  std::vector<std::unique_ptr<ComponentTypeBase>> types_;
};

}  // namespace quill::platform
