#pragma once
// The widgets' component types under their class names, so that prefabs can carry and configure
// them. EnsureUiComponentTypes adds them to the global registry once; the widgets' Lua faces call
// it, so every script environment can instantiate prefabs that use them. Main thread only.
namespace quill {

namespace platform {
class ComponentRegistry;
}

void RegisterUiComponentTypes(platform::ComponentRegistry& registry);
void EnsureUiComponentTypes();

}  // namespace quill
