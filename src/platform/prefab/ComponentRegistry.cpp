/*
 * Keeps component types in a list searched by prefab name or by exact C++ type, and moves property
 * values between JSON and live components through each type's bindings. A type must be added
 * before a lookup can find it, and the registry owns it from then on. Loading takes two Read
 * passes over the same properties, immediate then deferred, while saving is a single Write.
 * MismatchOf stands apart from both: it checks a value's shape against a binding without touching
 * a component.
 */
#include "platform/prefab/ComponentRegistry.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "platform/Log.h"
#include "platform/ui/UiComponentTypes.h"

namespace quill::platform {

void ComponentTypeBase::Read(Component& component, const nlohmann::json& properties,
                             LoadContext& context, bool deferred) const {
  if (!properties.is_object()) return;
  // Setters run in the order the properties were registered, not the order of the JSON keys, so a
  // setter that relies on another property needs that one registered first.
  for (const Binding& binding : bindings_) {
    if (binding.deferred != deferred) continue;
    auto it = properties.find(binding.name);
    if (it == properties.end()) continue;
    const std::string subject = context.Subject();
    // Warnings raised while reading carry the property's name, such as "Panel/Icon
    // PictureWidget.sprite". Without the restore below, the next property would be appended to
    // this one's name.
    context.SetSubject(subject + "." + binding.name);
    binding.read(component, *it, context);
    context.SetSubject(subject);
  }
}

nlohmann::json ComponentTypeBase::Write(const Component& component, SaveContext& context) const {
  nlohmann::json properties = nlohmann::json::object();
  properties["type"] = Name();
  for (const Binding& binding : bindings_) properties[binding.name] = binding.write(component, context);
  return properties;
}

const ComponentTypeBase::Binding* ComponentTypeBase::FindBinding(std::string_view name) const {
  for (const Binding& binding : bindings_) {
    if (binding.name == name) return &binding;
  }
  return nullptr;
}

namespace {

const char* KindOf(const nlohmann::json& value) {
  if (value.is_null()) return "null";
  if (value.is_boolean()) return "true/false";
  if (value.is_number()) return "a number";
  if (value.is_string()) return "a string";
  if (value.is_array()) return "a list";
  return "an object";
}

// Both bounds are inclusive.
bool IsNumbers(const nlohmann::json& value, size_t minimum, size_t maximum) {
  if (!value.is_array() || value.size() < minimum || value.size() > maximum) return false;
  for (const auto& n : value) {
    if (!n.is_number()) return false;
  }
  return true;
}

bool Fits(const ComponentTypeBase::Binding& binding, const nlohmann::json& value) {
  const std::string& form = binding.form;
  if (form == "bool") return value.is_boolean();
  // Judged by value, not by JSON number type: 3.0 fits, 3.5 does not.
  if (form == "integer") return value.is_number() && value.get<double>() == std::floor(value.get<double>());
  if (form == "number") return value.is_number();
  if (form == "string") return value.is_string();
  if (form == "vec2") return IsNumbers(value, 2, 2);
  // Two numbers are enough for a vec3.
  if (form == "vec3") return IsNumbers(value, 2, 3);
  if (form == "rotation") return IsNumbers(value, 3, 4);
  // For a string only the leading "#" is checked, not the digits after it.
  if (form == "colour") return IsNumbers(value, 3, 4) || (value.is_string() && value.get<std::string>().starts_with("#"));
  if (form == "asset" || form == "object") return value.is_null() || value.is_string();
  if (form == "material") return value.is_null() || value.is_string() || value.is_object();
  if (form == "choice") {
    return value.is_string() && std::find(binding.choices.begin(), binding.choices.end(),
                                          value.get<std::string>()) != binding.choices.end();
  }
  // Forms not listed above, "custom" among them, accept everything here.
  return true;
}

}  // namespace

std::optional<std::string> MismatchOf(const ComponentTypeBase::Binding& binding, const nlohmann::json& value) {
  if (Fits(binding, value)) return std::nullopt;
  if (binding.form == "choice") {
    std::string names;
    for (const auto& choice : binding.choices) names += (names.empty() ? "" : ", ") + choice;
    // With choices A and B, the value 5 gives "a number where one of A, B is expected".
    return std::string(KindOf(value)) + " where one of " + names + " is expected";
  }
  return std::string(KindOf(value)) + " where " + binding.form + " is expected";
}

ComponentRegistry& ComponentRegistry::Global() {
  // The initialiser runs once, on first use. Registration gets `r` directly because calling
  // Global() from inside it would re-enter an unfinished static initialisation.
  static ComponentRegistry& registry = []() -> ComponentRegistry& {
    static ComponentRegistry r;
    RegisterPlatformComponentTypes(r);
    return r;
  }();
  return registry;
}

bool ComponentRegistry::AddType(std::unique_ptr<ComponentTypeBase> type) {
  for (auto& existing : types_) {
    const bool sameName = existing->Name() == type->Name();
    const bool sameType = existing->Type() == type->Type();
    if (sameName && sameType) {
      // The new type takes over the old one's place and the old one is destroyed, so pointers
      // obtained earlier from Find or FindFor dangle.
      existing = std::move(type);
      return true;
    }
    // Refusing half matches keeps names and C++ types unique, so both lookups can stop at their
    // first match.
    if (sameName || sameType) {
      LogError("component type '" + type->Name() + "' conflicts with the registered '" +
               existing->Name() + "'");
      return false;
    }
  }
  types_.push_back(std::move(type));
  return true;
}

const ComponentTypeBase* ComponentRegistry::Find(std::string_view name) const {
  for (const auto& type : types_) {
    if (type->Name() == name) return type.get();
  }
  return nullptr;
}

const ComponentTypeBase* ComponentRegistry::FindFor(const Component& component) const {
  // A component whose class merely derives from a registered type is not matched.
  const std::type_index wanted(typeid(component));
  for (const auto& type : types_) {
    if (type->Type() == wanted) return type.get();
  }
  return nullptr;
}

std::vector<std::string> ComponentRegistry::Names() const {
  std::vector<std::string> names;
  for (const auto& type : types_) names.push_back(type->Name());
  return names;
}

}  // namespace quill::platform
