#pragma once
// The prefabs of a module, checked against the component records the shell reads them with, before
// anything is packed. Each finding names the file, line and column:
//   Hall/UI/Main.prefab:4:7: PictureWidget has no property 'texture' (its properties: ...)
// A prefab that is not valid JSON refuses the build; an unknown component type, an unknown
// property and a value of the wrong form are warnings (the shell leaves them out and keeps the
// property's default), printed by `quill-pack build` and `quill dev`.
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundle/BundleResult.h"
#include "platform/prefab/ComponentRegistry.h"

namespace quill::pack {

// The registry holding every component type the shell's content can carry.
const platform::ComponentRegistry& ShellComponentTypes();

platform::BundleStatus CheckPrefab(const std::string& packagePath, std::string_view text,
                                   const platform::ComponentRegistry& registry,
                                   std::vector<std::string>& warnings);

}  // namespace quill::pack
