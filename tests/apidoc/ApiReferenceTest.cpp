// The committed Lua API reference and editor annotations are what the binding registry gives
// now; the annotation types read the binding's own type texts.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "apidoc/ApiReference.h"
#include "apidoc/Coverage.h"
#include "apidoc/PrefabReference.h"
#include "luahost/ShellGlobals.h"
#include "apidoc/ShellExports.h"
#include "platform/lua/Lua.h"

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
  EXPECT_NE(generated.stubs.find("---@overload fun(self: SceneObject, typeName: \"PictureWidget\"): PictureWidget?\n"),
            std::string::npos);
  // An optional argument whose type already takes nil reads so once.
  EXPECT_EQ(generated.markdown.find("or nil or nil"), std::string::npos);
  const size_t userSet = generated.markdown.find("`obj:UserSet(");
  ASSERT_NE(userSet, std::string::npos);
  EXPECT_EQ(generated.markdown.find("table or nil)`", userSet), generated.markdown.find(")`", userSet) - 12);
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

std::string Listed(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "\n  " + line;
  return out;
}

// Every exported class and member says what it is and every parameter has a name, so a binding
// cannot land undescribed (`quill-apidoc --left` prints the same list).
TEST(ApiReference, EveryExportIsDescribed) {
  const Coverage coverage = GenerateShellReference().coverage;
  EXPECT_TRUE(coverage.missing.empty())
      << "give these a description or parameter names at their registration:" << Listed(coverage.missing);
}

struct Table {
  int rows = 0;
  void Fill(int count, platform::lua::LuaFunction) { rows = count; }
  void Clear() { rows = 0; }
  static int Limit(int a) { return a; }
};

// What a registration says of itself reaches the reference, the annotations and the counts; what
// it leaves out is listed as a gap.
TEST(ApiReference, RegistrationsDescribeThemselves) {
  namespace lua = platform::lua;
  auto state = lua::State::Create();
  lua::Class<Table>(*state, "Demo.Table", "a list of rows")
      .Constructor<>("an empty table")
      .Method("Fill", &Table::Fill,
              lua::Doc("makes `count` rows, calling `onRow` for each",
                       {"count", "onRow: fun(row: SceneObject, index: integer)"}))
      .Method("Fill", [](Table& t, int count) { t.rows = count; }, lua::Doc("makes `count` empty rows", {"count"}))
      .Method("Clear", &Table::Clear)
      .Method("Each", [](Table&, lua::LuaFunction) {}, lua::Doc("calls `f` for each row", {"f"}))
      .Static("Limit", &Table::Limit, lua::Doc("the largest count", {"count", "spare"}))
      .Static("Twice", [](int count) { return 2 * count; })
      .Property("rows", [](const Table& t) { return t.rows; }, [](Table& t, int n) { t.rows = n; },
                "how many rows there are")
      .Field("rowsToo", &Table::rows);
  lua::Class<Table>(*state, "Demo.Table", "a second line is not taken");
  const lua::ExportDescription exports = lua::Describe(*state);
  ASSERT_EQ(exports.classes.size(), 1u);
  const std::string markdown = MarkdownReference(exports);
  EXPECT_NE(markdown.find("- [Demo.Table](#demotable): a list of rows\n"), std::string::npos);
  EXPECT_NE(markdown.find("| `obj:Fill(count: int32, onRow: fun(row: SceneObject, index: integer) or nil)` | "
                          "method |  | makes `count` rows, calling `onRow` for each |"),
            std::string::npos)
      << markdown;
  EXPECT_NE(markdown.find("| `obj:Fill(count: int32)` | method |  | makes `count` empty rows |"), std::string::npos);
  EXPECT_NE(markdown.find("| `obj:Clear()` | method |  |  |"), std::string::npos);
  EXPECT_NE(markdown.find("| `obj.rows` | property, read-write | int32 | how many rows there are |"),
            std::string::npos);

  const std::string stubs = LuaLsStubs(exports);
  EXPECT_NE(stubs.find("---a list of rows\n---@class Demo.Table\n"), std::string::npos) << stubs;
  EXPECT_NE(stubs.find("---@overload fun(self: Demo.Table, count: integer)\n"
                       "---@param count integer\n"
                       "---@param onRow (fun(row: SceneObject, index: integer))?\n"
                       "function Demo.Table:Fill(count, onRow) end"),
            std::string::npos)
      << stubs;

  const Coverage coverage = ComputeCoverage(exports);
  EXPECT_EQ(CoverageSummary(coverage), "members described 5/8, classes described 1/1, parameters named 5/6");
  EXPECT_EQ(coverage.missing, (std::vector<std::string>{
                                  "callback Demo.Table:Each #1",
                                  "extra name Demo.Table.Limit #2 (spare)",
                                  "member Demo.Table.Twice",
                                  "member Demo.Table.rowsToo",
                                  "member Demo.Table:Clear",
                                  "parameter Demo.Table.Twice #1",
                              }));
}

// A raw function shows the parameters its registration names, typed by their shapes; one that
// names none takes anything.
TEST(ApiReference, RawFunctionsShowTheParametersTheyName) {
  namespace lua = platform::lua;
  auto state = lua::State::Create();
  lua_CFunction none = [](lua_State*) { return 0; };
  lua::Class<Table>(*state, "Demo.Table", "a list of rows")
      .RawStatic("IsNull", none, lua::Doc("true for nil", {"value: any", "why"}))
      .RawMethod("Drop", none, "drops it");
  const lua::ExportDescription exports = lua::Describe(*state);

  const std::string markdown = MarkdownReference(exports);
  EXPECT_NE(markdown.find("| `Demo.Table.IsNull(value: any, why)` | static |  | true for nil |"), std::string::npos)
      << markdown;
  EXPECT_NE(markdown.find("| `obj:Drop(...)` | method |  | drops it |"), std::string::npos);

  const std::string stubs = LuaLsStubs(exports);
  EXPECT_NE(stubs.find("---true for nil\n---@param value any\n---@param why any\n---@return any\n"
                       "function Demo.Table.IsNull(value, why) end"),
            std::string::npos)
      << stubs;
  EXPECT_NE(stubs.find("---@param ... any\n---@return any\nfunction Demo.Table:Drop(...) end"), std::string::npos);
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
