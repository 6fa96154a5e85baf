#include "apidoc/ShellExports.h"

#include "apidoc/ApiReference.h"
#include "shell_exports/ShellExports.h"
#include "platform/lua/State.h"

namespace quill::apidoc {

GeneratedReference GenerateShellReference() {
  auto state = platform::lua::State::Create();
  // The libraries before anything is registered, so that only the basic functions are global.
  const auto libraries = platform::lua::DescribeLibraries(*state);
  RegisterShellExports(*state);
  const platform::lua::ExportDescription exports = platform::lua::Describe(*state);
  return {MarkdownReference(exports, ShellMeanings()) + LibrariesMarkdown(libraries),
          LuaLsStubs(exports, ShellMeanings())};
}

}  // namespace quill::apidoc
