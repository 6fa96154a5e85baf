#pragma once
// The Lua API reference, written from what a State exports: a Markdown page for readers and a
// Lua Language Server stub file (---@class / ---@field / ---@param) for editors.
#include <map>
#include <string>
#include <vector>

#include "platform/lua/Describe.h"
#include "luahost/ShellGlobals.h"
#include "platform/lua/Libraries.h"

namespace quill::apidoc {

// One line of meaning per member, keyed "Class.member" (the Lua path of the class), for members
// whose registration gives none yet; members with neither are listed with their types only.
using Meanings = std::map<std::string, std::string, std::less<>>;
const Meanings& ShellMeanings();

// What the reference says a member or class is: its registration's line, else the one in
// `meanings` (empty when neither has one).
std::string Meaning(const Meanings& meanings, const std::string& cls,
                    const platform::lua::MemberDescription& member);
std::string ClassMeaning(const Meanings& meanings, const platform::lua::ClassDescription& cls);

std::string MarkdownReference(const platform::lua::ExportDescription& exports,
                              const Meanings& meanings);
// The standard library section: what OpenScriptLibraries leaves out, and what scripts have.
std::string LibrariesMarkdown(const std::vector<platform::lua::LibraryDescription>& libraries);
// The globals and modules the Lua host adds beside the classes (print, pb), from their own records.
std::string GlobalsMarkdown(const std::vector<GlobalDoc>& globals);
std::string GlobalsStubs(const std::vector<GlobalDoc>& globals);
std::string LuaLsStubs(const platform::lua::ExportDescription& exports, const Meanings& meanings);

// The binding's type text ("list of string", "Manifest or nil", "int32") as an annotation type.
std::string LuaLsType(const std::string& bindingType);

}  // namespace quill::apidoc
