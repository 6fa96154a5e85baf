// quill-apidoc: writes the Lua API reference (Markdown) and the editor annotations from the
// classes the shell registers in a fresh Lua environment.
//
//   quill-apidoc DOCS_DIR      writes DOCS_DIR/lua-api.md and DOCS_DIR/lua-api.lua, and the prefab
//                              format's DOCS_DIR/prefab-format.md and DOCS_DIR/prefab.schema.json,
//                              and prints how much of the API is described
//   quill-apidoc --left        prints what has no description, parameter name or callback type, one
//                              line each (a test fails while there is any)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>

#include "apidoc/ApiReference.h"
#include "apidoc/PrefabReference.h"
#include "apidoc/ShellExports.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: quill-apidoc DOCS_DIR | quill-apidoc --left\n";
    return 2;
  }
  quill::apidoc::GeneratedReference reference = quill::apidoc::GenerateShellReference();
  if (std::string_view(argv[1]) == "--left") {
    for (const std::string& line : reference.coverage.missing) std::cout << line << "\n";
    return 0;
  }
  const std::filesystem::path dir = argv[1];
  quill::apidoc::PrefabReference prefabs = quill::apidoc::GeneratePrefabReference();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  for (const auto& [name, text] : {std::pair{"lua-api.md", &reference.markdown},
                                   std::pair{"lua-api.lua", &reference.stubs},
                                   std::pair{"prefab-format.md", &prefabs.markdown},
                                   std::pair{"prefab.schema.json", &prefabs.schema}}) {
    std::ofstream file(dir / name, std::ios::binary | std::ios::trunc);
    file << *text;
    if (!file.flush()) {
      std::cerr << "quill-apidoc: cannot write " << (dir / name).string() << "\n";
      return 1;
    }
    std::cout << "wrote " << (dir / name).string() << "\n";
  }
  std::cout << quill::apidoc::CoverageSummary(reference.coverage) << "\n";
  return 0;
}
