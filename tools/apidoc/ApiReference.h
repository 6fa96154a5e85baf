#pragma once
// The Lua API reference, written from what a State exports: a Markdown page for readers and a
// Lua Language Server stub file (---@class / ---@field / ---@param) for editors. Each line of
// meaning and each parameter name is the one the binding's registration gives.
#include <string>
#include <vector>

#include "platform/lua/Describe.h"
#include "luahost/ShellGlobals.h"
#include "platform/lua/Libraries.h"

namespace quill::apidoc {

std::string MarkdownReference(const platform::lua::ExportDescription& exports);
// The standard library section: what OpenScriptLibraries leaves out, and what scripts have.
std::string LibrariesMarkdown(const std::vector<platform::lua::LibraryDescription>& libraries);
// The globals and modules the Lua host adds beside the classes (print, pb), from their own records.
std::string GlobalsMarkdown(const std::vector<GlobalDoc>& globals);
std::string GlobalsStubs(const std::vector<GlobalDoc>& globals);
std::string LuaLsStubs(const platform::lua::ExportDescription& exports);

// The binding's type text ("list of string", "Manifest or nil", "int32") as an annotation type.
std::string LuaLsType(const std::string& bindingType);

}  // namespace quill::apidoc
