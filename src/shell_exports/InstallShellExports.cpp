// Linked into every program that links the shell's Lua exports (the shell_exports library links its
// archive whole, so this file is kept though nothing calls it): before main runs, the Lua manager is told to register
// every subsystem's faces in each environment it creates. A program without it gets the host's own
// floor only.
#include "luahost/LuaManager.h"
#include "shell_exports/ShellExports.h"

namespace {

const bool shellExportsInstalled = [] {
  quill::LuaManager::SetExportRegistrar(&quill::RegisterShellExports);
  return true;
}();

}  // namespace
