#pragma once
// Registers the platform's own component types (placements, the UI model, cameras, sound,
// drawables) under their class names. ComponentRegistry::Global() calls it once; other registries
// (tests) may call it too.
namespace quill::platform {

class ComponentRegistry;

void RegisterPlatformComponentTypes(ComponentRegistry& registry);

}  // namespace quill::platform
