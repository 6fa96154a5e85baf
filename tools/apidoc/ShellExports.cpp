/*
 * Builds both reference texts from one description of a fresh Lua state, so the Markdown page and
 * the editor stubs cover the same exports.
 */
#include "apidoc/ShellExports.h"

#include "apidoc/ApiReference.h"
#include "luahost/ShellExports.h"
#include "platform/lua/State.h"

namespace quill::apidoc {

GeneratedReference GenerateShellReference() {
  auto state = platform::lua::State::Create();
  RegisterShellExports(*state);
  const platform::lua::ExportDescription exports = platform::lua::Describe(*state);
  return {MarkdownReference(exports, ShellMeanings()), LuaLsStubs(exports, ShellMeanings())};
}

}  // namespace quill::apidoc
