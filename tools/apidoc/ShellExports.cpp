#include "apidoc/ShellExports.h"

#include "apidoc/ApiReference.h"

#include <set>
#include <string>

#include "apidoc/PrefabReference.h"
#include "luahost/ShellGlobals.h"
#include "platform/lua/State.h"
#include "shell_exports/ShellExports.h"

namespace quill::apidoc {

namespace {

// GetComponent("PictureWidget") hands out a PictureWidget: one overload per component type a
// prefab can carry, from the registry, so that an editor knows the type by its name.
void AddComponentOverloads(std::string& stubs, const platform::lua::ExportDescription& exports) {
  const size_t function = stubs.find("function SceneObject:GetComponent(");
  if (function == std::string::npos) return;
  const size_t open = function + std::string_view("function SceneObject:GetComponent(").size();
  const std::string parameter = stubs.substr(open, stubs.find(')', open) - open);
  std::set<std::string> classes;
  for (const auto& cls : exports.classes) classes.insert(cls.name);
  std::string overloads;
  for (const std::string& name : ShellComponentTypeNames()) {
    if (classes.contains(name)) {
      overloads += "---@overload fun(self: SceneObject, " + parameter + ": \"" + name + "\"): " + name + "?\n";
    }
  }
  stubs.insert(function, overloads);
}

}  // namespace

GeneratedReference GenerateShellReference() {
  auto state = platform::lua::State::Create();
  // The libraries before anything is registered, so that only the basic functions are global.
  const auto libraries = platform::lua::DescribeLibraries(*state);
  RegisterShellExports(*state);
  const platform::lua::ExportDescription exports = platform::lua::Describe(*state);
  const std::vector<GlobalDoc> globals = ShellGlobalDocs();
  std::string stubs = LuaLsStubs(exports);
  AddComponentOverloads(stubs, exports);
  return {MarkdownReference(exports) + GlobalsMarkdown(globals) + LibrariesMarkdown(libraries),
          stubs + GlobalsStubs(globals), ComputeCoverage(exports)};
}

}  // namespace quill::apidoc
