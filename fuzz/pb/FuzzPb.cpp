// Fuzzes the pb decoder with arbitrary bytes against message types that cover every field kind,
// packed lists, nesting and recursion. The first byte picks the type. A decode must either fail
// with a fault text or give a table that encodes, decodes back to the same table, and encodes to
// the same bytes again; the loose field reader must round-trip the same way. Any Lua error or
// broken round trip aborts.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "luahost/LuaPb.h"

namespace {

constexpr const char* kHarness = R"(
  pb = require("pb")
  pb.register("battle.one_cmd", {
    { name = "cmd_id", number = 1, type = "int32" },
    { name = "UID", number = 2, type = "uint32" },
    { name = "cmd_data", number = 3, type = "bytes" } })
  pb.register("battle.ntf_battle_frame_data", {
    { name = "time", number = 1, type = "int32" },
    { name = "slot_list", number = 3, type = "battle.ntf_battle_frame_data.one_slot", repeated = true },
    { name = "server_from_slot", number = 5, type = "int32" },
    { name = "server_to_slot", number = 6, type = "int32" },
    { name = "server_curr_frame", number = 7, type = "int32" },
    { name = "is_check_frame", number = 8, type = "int32" } })
  pb.register("battle.ntf_battle_frame_data.one_slot", {
    { name = "slot", number = 1, type = "int32" },
    { name = "cmd_list", number = 3, type = "battle.ntf_battle_frame_data.cmd_with_frame", repeated = true } })
  pb.register("battle.ntf_battle_frame_data.cmd_with_frame", {
    { name = "server_frame", number = 1, type = "int32" },
    { name = "cmd", number = 2, type = "battle.one_cmd" } })
  local all = {}
  for i, t in ipairs({ "int32", "int64", "uint32", "uint64", "sint32", "sint64", "bool", "enum",
                       "fixed32", "sfixed32", "fixed64", "sfixed64", "float", "double", "string", "bytes" }) do
    all[#all + 1] = { name = t, number = i, type = t }
    all[#all + 1] = { name = t .. "_list", number = 100 + i, type = t, repeated = true,
                      packed = t ~= "string" and t ~= "bytes" }
  end
  all[#all + 1] = { name = "node", number = 50, type = "fuzz.node" }
  pb.register("fuzz.all", all)
  pb.register("fuzz.node", {
    { name = "value", number = 1, type = "sint64" },
    { name = "child", number = 2, type = "fuzz.node" },
    { name = "children", number = 3, type = "fuzz.node", repeated = true },
    { name = "all", number = 4, type = "fuzz.all" } })

  local types = { "battle.one_cmd", "battle.ntf_battle_frame_data", "fuzz.all", "fuzz.node" }
  local wireTypes = { [0] = "uint64", [1] = "fixed64", [2] = "bytes", [5] = "fixed32" }

  local function same(a, b)
    if type(a) == "table" and type(b) == "table" then
      for k, v in pairs(a) do if not same(v, b[k]) then return false end end
      for k in pairs(b) do if a[k] == nil then return false end end
      return true
    end
    if a ~= a and b ~= b then return true end  -- NaN
    return a == b and math.type(a) == math.type(b)
  end

  function check(kind, bytes)
    local name = types[kind % #types + 1]
    local decoded, fault = pb.decode(name, bytes)
    if decoded == nil then
      assert(type(fault) == "string")
    else
      local again = pb.encode(name, decoded)
      local back = assert(pb.decode(name, again))
      assert(same(decoded, back), "round trip differs")
      assert(pb.encode(name, back) == again, "encoding is not stable")
    end
    local fields = pb.decodefields(bytes)
    if fields then
      local list = {}
      for i, f in ipairs(fields) do list[i] = { f.number, wireTypes[f.wire], f.value } end
      assert(same(assert(pb.decodefields(pb.encodefields(list))), fields), "fields differ")
    end
  end
)";

lua_State* Harness() {
  static lua_State* state = [] {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    quill::pb::RegisterModule(L);
    if (luaL_loadbufferx(L, kHarness, std::strlen(kHarness), "=harness", "t") != LUA_OK ||
        lua_pcall(L, 0, 0, 0) != LUA_OK) {
      std::fprintf(stderr, "harness: %s\n", lua_tostring(L, -1));
      __builtin_trap();
    }
    return L;
  }();
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  lua_State* L = Harness();
  lua_settop(L, 0);
  lua_getglobal(L, "check");
  lua_pushinteger(L, data[0]);
  lua_pushlstring(L, reinterpret_cast<const char*>(data + 1), size - 1);
  if (lua_pcall(L, 2, 0, 0) != LUA_OK) {
    std::fprintf(stderr, "pb fuzz: %s\n", lua_tostring(L, -1));
    __builtin_trap();
  }
  // Everything the input made is freed before the next one, so the leak check, which scans the
  // heap after any input that kept memory, finds nothing to scan for.
  lua_gc(L, LUA_GCCOLLECT);
  return 0;
}
