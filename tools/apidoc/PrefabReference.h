#pragma once
// The prefab format reference, written from the component registry the shell reads prefabs with:
// a Markdown page (every component type and property, with its form and default) and a JSON
// Schema editors check prefab files against.
#include <string>
#include <vector>

namespace quill::apidoc {

struct PrefabReference {
  std::string markdown;
  std::string schema;
};

PrefabReference GeneratePrefabReference();
// The names of every component type the shell's content can carry, sorted.
std::vector<std::string> ShellComponentTypeNames();

}  // namespace quill::apidoc
