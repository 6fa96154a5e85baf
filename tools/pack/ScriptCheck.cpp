/*
 * Compiles a module's Lua scripts without running them and tests whether `require` could find each
 * one. CheckScripts walks the assets with one Lua state: a script that does not compile ends the
 * walk with an error, while an unreachable one adds a warning and the walk goes on. Warnings
 * gathered before an error stay in the caller's list.
 */
#include "pack/ScriptCheck.h"

#include <lua.hpp>

#include <memory>

#include "pack/PackFiles.h"

namespace quill::pack {

using platform::BundleErrorKind;
using platform::BundleStatus;
using platform::MakeBundleError;

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsScript(const std::string& packagePath) {
  return EndsWith(packagePath, ".lua") || EndsWith(packagePath, ".lua.bytes");
}

// Why `require` can never reach the script, or empty when it can.
std::string Unreachable(const std::string& module, const std::string& packagePath) {
  const std::string folder = module + "/Lua/";
  // rfind with position 0 looks only at the start of the text, so this is a prefix test.
  if (packagePath.rfind(folder, 0) != 0) {
    return "it lies outside " + folder + ", where the module loader looks for scripts";
  }
  if (!EndsWith(packagePath, ".lua.bytes")) {
    return "the module loader reads only files ending in \".lua.bytes\" (rename it to " +
           packagePath + ".bytes)";
  }
  // The 10 is the length of ".lua.bytes". Both ends were tested above, so the subtraction cannot
  // go below zero: "Hall/Lua/Common/Main.lua.bytes" leaves "Common/Main".
  const std::string rest =
      packagePath.substr(folder.size(), packagePath.size() - folder.size() - 10);
  if (rest.find('.') != std::string::npos) {
    return "\"" + rest + "\" has a \".\" in its name, which require reads as a folder";
  }
  return {};
}

struct LuaCloser {
  void operator()(lua_State* L) const { lua_close(L); }
};

// The compile error ("Hall/Lua/Main.lua.bytes:3: 'end' expected near <eof>"), or empty.
std::string CompileError(lua_State* L, const std::string& packagePath, const std::string& code) {
  // The "=" tells Lua to use the name as it stands in messages, without the [string "..."] form.
  const std::string chunkName = "=" + packagePath;
  // Text only: the shell refuses precompiled chunks, so the packer does too.
  const int status = luaL_loadbufferx(L, code.data(), code.size(), chunkName.c_str(), "t");
  std::string error;
  if (status != LUA_OK) {
    const char* message = lua_tostring(L, -1);
    error = message != nullptr ? message : "cannot compile";
    // Syntax errors start with "path:line:"; others (a precompiled chunk) get the path here.
    if (error.rfind(packagePath + ":", 0) != 0) error = packagePath + ": " + error;
  }
  // Removes the compiled chunk or the message, so the shared state starts empty for the next
  // script. The message has been copied by then.
  lua_settop(L, 0);
  return error;
}

}  // namespace

BundleStatus CheckScripts(const std::string& module, const std::vector<SourceAsset>& assets,
                          std::vector<std::string>& warnings) {
  std::unique_ptr<lua_State, LuaCloser> L(luaL_newstate());
  if (!L) return MakeBundleError(BundleErrorKind::IoError, "cannot create a Lua state");
  for (const SourceAsset& asset : assets) {
    if (!IsScript(asset.packagePath)) continue;
    auto bytes = ReadFileBytes(asset.file);
    if (!bytes) return bytes.Error();
    const std::string code(bytes->begin(), bytes->end());
    if (std::string error = CompileError(L.get(), asset.packagePath, code); !error.empty()) {
      return MakeBundleError(BundleErrorKind::BadFormat, "script does not compile: " + error);
    }
    if (std::string why = Unreachable(module, asset.packagePath); !why.empty()) {
      warnings.push_back(asset.packagePath + " can never be required: " + why);
    }
  }
  return {};
}

}  // namespace quill::pack
