// The committed Lua API reference and editor annotations are what the binding registry gives
// now; the annotation types read the binding's own type texts.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "apidoc/ApiReference.h"
#include "apidoc/PrefabReference.h"
#include "luahost/ShellGlobals.h"
#include "apidoc/ShellExports.h"

namespace quill::apidoc {
namespace {

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ApiReference, TheCommittedFilesAreWhatTheRegistryGives) {
  const GeneratedReference generated = GenerateShellReference();
  const std::filesystem::path docs = QUILL_DOCS_DIR;
  // On a difference: build quill-apidoc and run `quill-apidoc docs` in the source folder.
  EXPECT_TRUE(ReadText(docs / "lua-api.md") == generated.markdown)
      << "docs/lua-api.md is out of date: run quill-apidoc docs";
  EXPECT_TRUE(ReadText(docs / "lua-api.lua") == generated.stubs)
      << "docs/lua-api.lua is out of date: run quill-apidoc docs";
  // The stubs are Lua an editor can read.
  lua_State* L = luaL_newstate();
  ASSERT_NE(L, nullptr);
  const bool compiles = luaL_loadbufferx(L, generated.stubs.data(), generated.stubs.size(),
                                         "=lua-api.lua", "t") == LUA_OK;
  EXPECT_TRUE(compiles) << lua_tostring(L, -1);
  lua_close(L);
  // The standard library section lists what scripts have, read from a real environment.
  const size_t os = generated.markdown.find("\n- `os`: ");
  ASSERT_NE(os, std::string::npos);
  const std::string osLine = generated.markdown.substr(os + 1, generated.markdown.find('\n', os + 1) - os - 1);
  EXPECT_NE(osLine.find("time"), std::string::npos) << osLine;
  EXPECT_EQ(osLine.find("execute"), std::string::npos) << osLine;
  EXPECT_NE(generated.markdown.find("| os.execute | starts a process |"), std::string::npos);
  // GetComponent by a component's name gives that class.
  EXPECT_NE(generated.stubs.find("---@overload fun(name: \"PictureWidget\"): PictureWidget?\n"), std::string::npos);
  // An optional argument whose type already takes nil reads so once.
  EXPECT_EQ(generated.markdown.find("or nil or nil"), std::string::npos);
  EXPECT_NE(generated.markdown.find("`obj:UserSet(table or nil)`"), std::string::npos);
  // Every exported class is in both, with its singleton access documented.
  EXPECT_NE(generated.markdown.find("## GameChannel.ChannelManager"), std::string::npos);
  EXPECT_NE(generated.stubs.find("---@class AssetBundleManager : Component"), std::string::npos);
  EXPECT_NE(generated.stubs.find("---@field Instance AssetBundleManager (static property, "
                                 "read-only) the one instance, created on first use"),
            std::string::npos);
}

// print and pb are registered outside the classes; their records are in the reference, and each
// recorded name is what a script really has.
TEST(ApiReference, TheShellsOwnGlobalsAreDescribedAndExist) {
  const GeneratedReference generated = GenerateShellReference();
  EXPECT_NE(generated.markdown.find("| `print` | `(...: any)` |"), std::string::npos);
  EXPECT_NE(generated.markdown.find("| `pb.decode` |"), std::string::npos);
  EXPECT_NE(generated.stubs.find("function pb.encode(typeName, message) end"), std::string::npos);
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_getglobal(L, "print");
  const void* standardPrint = lua_topointer(L, -1);
  lua_pop(L, 1);
  RegisterShellGlobals(L);
  for (const GlobalDoc& global : ShellGlobalDocs()) {
    const std::string check =
        global.name == "pb" ? "return type(require 'pb') == 'table'"
        : global.name.starts_with("pb.") ? "return type(require 'pb'." + global.name.substr(3) + ") == 'function'"
                                         : "return type(" + global.name + ") == 'function'";
    ASSERT_EQ(luaL_dostring(L, check.c_str()), LUA_OK) << global.name << ": " << lua_tostring(L, -1);
    EXPECT_TRUE(lua_toboolean(L, -1)) << global.name;
    lua_pop(L, 1);
  }
  lua_getglobal(L, "print");
  EXPECT_NE(lua_topointer(L, -1), standardPrint);
  lua_close(L);
}

TEST(ApiReference, TheCommittedPrefabFormatIsWhatTheComponentRegistryGives) {
  const PrefabReference generated = GeneratePrefabReference();
  const std::filesystem::path docs = QUILL_DOCS_DIR;
  EXPECT_TRUE(ReadText(docs / "prefab-format.md") == generated.markdown)
      << "docs/prefab-format.md is out of date: run quill-apidoc docs";
  EXPECT_TRUE(ReadText(docs / "prefab.schema.json") == generated.schema)
      << "docs/prefab.schema.json is out of date: run quill-apidoc docs";
  // The records give each property its form and its default, and the schema refuses what the
  // shell would leave out.
  EXPECT_NE(generated.markdown.find("| `sprite` | asset | none | the picture, by package path |"), std::string::npos);
  EXPECT_NE(generated.markdown.find("| `horizontalAlignment` | one of `left`, `centre`, `right` |"),
            std::string::npos);
  const auto schema = nlohmann::json::parse(generated.schema);
  const auto& picture = schema["definitions"]["PictureWidget"];
  EXPECT_EQ(picture["additionalProperties"], false);
  EXPECT_FALSE(picture["properties"].contains("texture"));
  EXPECT_EQ(schema["definitions"]["TextWidget"]["properties"]["fontSize"]["type"], "integer");
}

TEST(ApiReference, BindingTypesBecomeAnnotationTypes) {
  const std::pair<const char*, const char*> cases[] = {
      {"int32", "integer"},
      {"uint64", "integer"},
      {"number", "number"},
      {"string (bytes)", "string"},
      {"Manifest or nil", "Manifest?"},
      {"list of string", "string[]"},
      {"list of Manifest or nil", "Manifest[]?"},
      {"map of string to int32", "table<string, integer>"},
      {"GameChannel.ChannelType (Test=0, Default=1)", "GameChannel.ChannelType"},
      {"table or nil or nil", "table?"},
      {"", "any"},
  };
  for (const auto& [binding, annotation] : cases) {
    EXPECT_EQ(LuaLsType(binding), annotation) << binding;
  }
}

}  // namespace
}  // namespace quill::apidoc
