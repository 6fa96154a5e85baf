#include "apidoc/ShellExports.h"

#include "apidoc/ApiReference.h"
#include "luahost/ShellExports.h"
#include "luahost/ShellGlobals.h"
#include "platform/lua/State.h"

namespace quill::apidoc {

GeneratedReference GenerateShellReference() {
  auto state = platform::lua::State::Create();
  // The libraries before anything is registered, so that only the basic functions are global.
  const auto libraries = platform::lua::DescribeLibraries(*state);
  RegisterShellExports(*state);
  const platform::lua::ExportDescription exports = platform::lua::Describe(*state);
  const std::vector<GlobalDoc> globals = ShellGlobalDocs();
  return {MarkdownReference(exports, ShellMeanings()) + GlobalsMarkdown(globals) + LibrariesMarkdown(libraries),
          LuaLsStubs(exports, ShellMeanings()) + GlobalsStubs(globals)};
}

}  // namespace quill::apidoc
