#pragma once
// The Lua scripts of a module, checked before anything is packed: every script compiles (a
// syntax error refuses the build, naming the file and the line), and every script file sits where
// the shell's module loader can find it; those it never can are reported as warnings.
//
// A script is any file whose name ends in ".lua" or ".lua.bytes". `require "Hall.Common.Main"`
// reads Hall/Lua/Common/Main.lua.bytes, so a script is reachable when it lies under
// <Module>/Lua/, ends in ".lua.bytes" and has no "." in its folder or base names.
#include <string>
#include <vector>

#include "pack/ModuleScan.h"
#include "platform/bundle/BundleResult.h"

namespace quill::pack {

platform::BundleStatus CheckScripts(const std::string& module,
                                    const std::vector<SourceAsset>& assets,
                                    std::vector<std::string>& warnings);

}  // namespace quill::pack
