#pragma once
// The built-in Lua module "pb": protocol-buffer messages for scripts.
//
//   pb.register(typeName, fields)   fields: a list of { name = "cmd_id", number = 1, type = "int32",
//                                   repeated = true?, packed = true? }; `type` is a scalar type
//                                   (int32 int64 uint32 uint64 sint32 sint64 bool enum fixed32
//                                   sfixed32 fixed64 sfixed64 float double string bytes) or the
//                                   name of another registered message type.
//   pb.encode(typeName, table)      -> bytes. Absent (nil) fields are left out.
//   pb.decode(typeName, bytes)      -> table, or nil and the fault. Singular scalars absent from
//                                   the bytes read as their defaults (0, false, ""), repeated
//                                   fields as empty lists, absent messages as nil. Unknown fields
//                                   are skipped.
//   pb.encodefields(list)           -> bytes, from { {number, type, value}, ... } in that order.
//   pb.decodefields(bytes)          -> { {number =, wire =, value =}, ... } in wire order, or nil
//                                   and the fault; varints and fixed64 as integers (64-bit values
//                                   as their two's-complement bit pattern), fixed32 unsigned,
//                                   length-delimited as strings.
//
// Misuse (an unknown type name, a value of the wrong type or range, an invalid schema) raises a Lua
// error; malformed bytes never do: decode returns nil and the fault. Nesting is limited to 64
// levels both ways. Tables are read raw (no metamethods). Each Lua state has its own schemas.
//
// The module needs nothing but the Lua C API, so the decoder can be fuzzed on its own.
#include <lua.hpp>

#include <cstddef>

namespace quill::pb {

inline constexpr int kMaxNesting = 64;

// A function of the module as the reference shows it.
struct FunctionDoc {
  const char* name;       // "pb.encode"
  const char* signature;  // "(typeName: string, message: table) -> string"
  const char* description;
};
// One per function of the module, kept beside the table that registers them.
const FunctionDoc* ModuleFunctionDocs(size_t& count);

// lua_CFunction: pushes a new module table with its own schemas.
int OpenModule(lua_State* L);
// Makes require("pb") open the module in the state of L (package.preload).
void RegisterModule(lua_State* L);

}  // namespace quill::pb
