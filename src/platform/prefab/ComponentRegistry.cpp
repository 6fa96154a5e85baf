/*
 * Maps between JSON objects and live components through lists of named bindings. Loading finds a
 * type by name and applies its bindings in two rounds, immediate and deferred; saving finds the
 * type by the component's C++ type and writes both kinds at once. Names and C++ types each stay
 * unique in the registry.
 */
#include "platform/prefab/ComponentRegistry.h"

#include <typeinfo>

#include "platform/Log.h"
#include "platform/ui/UiComponentTypes.h"

namespace quill::platform {

void ComponentTypeBase::Read(Component& component, const nlohmann::json& properties,
                             LoadContext& context, bool deferred) const {
  if (!properties.is_object()) return;
  for (const Binding& binding : bindings_) {
    if (binding.deferred != deferred) continue;
    // A property missing from the JSON is not set, so the component keeps the value it already
    // has.
    auto it = properties.find(binding.name);
    if (it == properties.end()) continue;
    const std::string subject = context.Subject();
    // Warnings raised while reading carry the property's name. If the read throws, the subject is
    // not restored here, so a caller that catches must set it again.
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

ComponentRegistry& ComponentRegistry::Global() {
  // Registration gets the registry as an argument; calling Global() from inside it would re-enter
  // this static's initialisation.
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
      // Replacing destroys the old type object, so pointers from Find or FindFor to it dangle
      // afterwards.
      existing = std::move(type);
      return true;
    }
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
  // typeid gives the dynamic type, so an unregistered subclass is not found under its registered
  // base.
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
