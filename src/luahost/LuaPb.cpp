/*
 * Implements the Lua module "pb", which turns Lua tables into Protocol Buffers wire bytes and back
 * using message types that scripts register at run time. RegisterModule makes the module available
 * to require, and OpenModule creates one Schema that all its functions share. A type has to be
 * registered before pb.encode or pb.decode names it; these resolve it and then walk it recursively
 * with Encoder or Decoder, while the "fields" variants need no schema. Wrong arguments and
 * unencodable values raise Lua errors through Raising, whereas malformed input bytes come back as
 * nil and a message.
 */
#include "luahost/LuaPb.h"

#include <bit>
#include <exception>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "luahost/PbSchema.h"
#include "extras/PbWire.h"

namespace quill::pb {

namespace {

// Returned by a function body when its error message is on the stack; the lua_CFunction wrapper
// raises it once the body's C++ scope has closed.
constexpr int kRaise = -1;

// Lua copies the text, so the C++ string may be destroyed before Raising throws the error. The
// return value lets a body write "return PushError(...)".
int PushError(lua_State* L, const std::string& message) {
  lua_pushlstring(L, message.data(), message.size());
  return kRaise;
}

// The type of a value as error messages name it ("number 5", "string", a bound object's class).
std::string GotName(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNONE:
      return "no value";
    case LUA_TNUMBER: {
      lua_pushvalue(L, index);  // a copy, since tostring converts in place
      std::string text = "number " + std::string(lua_tostring(L, -1));
      lua_pop(L, 1);
      return text;
    }
    case LUA_TUSERDATA:
      // Bound classes carry their class name in the metatable's __name field, which says more than
      // a bare "userdata".
      if (luaL_getmetafield(L, index, "__name") == LUA_TSTRING) {
        std::string name = lua_tostring(L, -1);
        lua_pop(L, 1);
        return name;
      }
      return "userdata";
    default:
      return luaL_typename(L, index);
  }
}

// The module's functions share one Schema, their upvalue 1.
Schema& SchemaOf(lua_State* L) {
  // Works just inside the closures OpenModule builds, because luaL_setfuncs attaches the Schema
  // userdata to them as that upvalue.
  return *static_cast<Schema*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Runs the destructor alone: the Schema was built in place inside a userdata block, and Lua frees
// that block itself.
int SchemaGc(lua_State* L) {
  static_cast<Schema*>(lua_touserdata(L, 1))->~Schema();
  return 0;
}

// Passing 5 where pb.encode wants its message gives "bad argument #2 to 'pb.encode' (table
// expected, got number 5)".
int BadArgument(lua_State* L, int argument, const char* function, const char* expected) {
  return PushError(L, "bad argument #" + std::to_string(argument) + " to '" + function + "' (" +
                          expected + " expected, got " + GotName(L, argument) + ")");
}

// The type test comes first because lua_tointegerx would also accept a numeric string such as "7".
// A float with a whole value passes, so 3.0 gives 3, while 3.5 is refused.
bool ToInteger(lua_State* L, int index, lua_Integer& value) {
  int isInteger = 0;
  if (lua_type(L, index) != LUA_TNUMBER) return false;
  value = lua_tointegerx(L, index, &isInteger);
  return isInteger != 0;
}

// The view points into Lua's own string, so that string must stay on the stack while the view is
// used. Callers check for a string first, as lua_tolstring would convert a number in place.
std::string_view ToBytes(lua_State* L, int index) {
  size_t size = 0;
  const char* data = lua_tolstring(L, index, &size);
  return {data, size};
}

// A failure while walking nested tables or bytes: the innermost place first, joined on the way out
// so that a successful walk builds no text at all.
class Trail {
 public:
  // Fail and Within return false so that a caller can record the fault and leave in one statement.
  bool Fail(std::string what) {
    what_ = std::move(what);
    return false;
  }
  bool Within(std::string place) {
    places_.push_back(std::move(place));
    return false;
  }
  std::string Text() const {
    std::string path;
    // Places were added from the inside out, so they are read backwards. With "id", "[2]" and
    // "items" recorded, the text becomes "items[2].id: integer expected, got string"; an index
    // gets no dot before it.
    for (auto it = places_.rbegin(); it != places_.rend(); ++it) {
      if (!path.empty() && (*it)[0] != '[') path += '.';
      path += *it;
    }
    return path.empty() ? what_ : path + ": " + what_;
  }

 private:
  std::string what_;
  std::vector<std::string> places_;
};

// ---- encoding ---------------------------------------------------------------------------------

class Encoder {
 public:
  explicit Encoder(lua_State* L) : L_(L) {}
  Trail trail;

  // Writes the value without its tag, which lets packed lists reuse it for elements that have
  // none. Types are matched strictly: 1 is no boolean, a number is no string, and nil is an error.
  // The index must be absolute, because reporting a fault pushes onto the stack.
  bool Scalar(FieldType type, int index, WireWriter& out) {
    switch (type) {
      case FieldType::Bool:
        if (lua_type(L_, index) != LUA_TBOOLEAN) return Expect("boolean", index);
        out.Varint(lua_toboolean(L_, index) != 0 ? 1 : 0);
        return true;
      case FieldType::Float:
        if (lua_type(L_, index) != LUA_TNUMBER) return Expect("number", index);
        // The double is narrowed to 32 bits before its bit pattern is written, so 0.1 reads back
        // as roughly 0.10000000149.
        out.Fixed32(std::bit_cast<uint32_t>(static_cast<float>(lua_tonumber(L_, index))));
        return true;
      case FieldType::Double:
        if (lua_type(L_, index) != LUA_TNUMBER) return Expect("number", index);
        out.Fixed64(std::bit_cast<uint64_t>(static_cast<double>(lua_tonumber(L_, index))));
        return true;
      case FieldType::String:
      case FieldType::Bytes:
        if (lua_type(L_, index) != LUA_TSTRING) return Expect("string", index);
        out.LengthDelimited(ToBytes(L_, index));
        return true;
      case FieldType::Message:
        return Expect("message", index);
      default:
        return Integer(type, index, out);
    }
  }

  // Walks the fields of the type, not the keys of the table, so the bytes follow registration
  // order and keys unknown to the type are ignored. The raw lookup runs no metamethods. `table`
  // must be an absolute index, since names and values are pushed during the walk.
  bool Message(const MessageType& type, int table, WireWriter& out, int depth) {
    // The top message has depth 1. Without this limit a table that contains itself would recurse
    // without end.
    if (depth > kMaxNesting) {
      return trail.Fail("nesting deeper than " + std::to_string(kMaxNesting) +
                        " levels (a table that contains itself?)");
    }
    // Lua guarantees a C function just 20 free slots, and the walk leaves values on the stack at
    // each nesting level, so room is requested per level.
    if (!lua_checkstack(L_, 4)) return trail.Fail("Lua stack overflow");
    for (const FieldSpec& field : type.fields) {
      lua_pushlstring(L_, field.name.data(), field.name.size());
      lua_rawget(L_, table);
      // A nil field writes nothing at all, not even a tag. Zero, false and an empty string are
      // still written.
      const bool ok = lua_isnil(L_, -1) || Field(field, lua_gettop(L_), out, depth);
      // The value is popped before the result is tested, so the stack is balanced on failure too.
      lua_pop(L_, 1);
      if (!ok) return trail.Within(field.name);
    }
    return true;
  }

 private:
  bool Expect(const char* expected, int index) {
    return trail.Fail(std::string(expected) + " expected, got " + GotName(L_, index));
  }

  // 2147483648 is refused for int32 but accepted for uint32, and -1 the other way round. The
  // 64-bit types have no range test because a Lua integer already holds their bits; a uint64 above
  // 9223372036854775807 is passed as a negative number.
  bool Integer(FieldType type, int index, WireWriter& out) {
    lua_Integer v = 0;
    if (!ToInteger(L_, index, v)) return Expect("integer", index);
    const bool is32 = type == FieldType::Int32 || type == FieldType::SInt32 ||
                      type == FieldType::Enum || type == FieldType::SFixed32;
    const bool isU32 = type == FieldType::UInt32 || type == FieldType::Fixed32;
    if (is32 && !std::in_range<int32_t>(v)) return Expect("int32", index);
    if (isU32 && !std::in_range<uint32_t>(v)) return Expect("uint32", index);
    switch (type) {
      case FieldType::SInt32:
        // Zigzag keeps small negative numbers short: -1 becomes 1 and 1 becomes 2, each a single
        // byte.
        out.Varint(ZigZagEncode32(static_cast<int32_t>(v)));
        break;
      case FieldType::SInt64:
        out.Varint(ZigZagEncode64(v));
        break;
      case FieldType::Fixed32:
      case FieldType::SFixed32:
        out.Fixed32(static_cast<uint32_t>(v));
        break;
      case FieldType::Fixed64:
      case FieldType::SFixed64:
        out.Fixed64(static_cast<uint64_t>(v));
        break;
      // An int32 of -1 therefore takes ten bytes.
      default:  // int32 and enum sign-extend to 64 bits, as the wire format wants
        out.Varint(static_cast<uint64_t>(v));
        break;
    }
    return true;
  }

  bool Value(const FieldSpec& field, int index, WireWriter& out, int depth) {
    if (field.type != FieldType::Message) return Scalar(field.type, index, out);
    if (lua_type(L_, index) != LUA_TTABLE) return Expect("table", index);
    // The length goes in front of the message's bytes and is known only once they are written, so
    // a nested message is built in a writer of its own first.
    WireWriter nested;
    if (!Message(*field.message, index, nested, depth + 1)) return false;
    out.LengthDelimited(nested.Bytes());
    return true;
  }

  bool Field(const FieldSpec& field, int index, WireWriter& out, int depth) {
    if (!field.repeated) {
      // If the value then fails, the tag is already in the output; that does no harm because
      // EncodeBody discards the writer on failure.
      out.Tag(field.number, WireTypeOf(field.type));
      return Value(field, index, out, depth);
    }
    if (lua_type(L_, index) != LUA_TTABLE) return Expect("list", index);
    // The raw length decides how many elements are written. A nil hole within that length is an
    // error naming its index, not a skipped element.
    const lua_Unsigned count = lua_rawlen(L_, index);
    WireWriter packed;
    for (lua_Unsigned k = 1; k <= count; ++k) {
      lua_rawgeti(L_, index, static_cast<lua_Integer>(k));
      bool ok = true;
      // Packed elements go into a separate writer because they share one tag and one length. For
      // field 4 with the int32 values 1, 2 and 300 the result is 22 04 01 02 AC 02 in hex: tag,
      // length 4, then the three varints.
      if (field.packed) {
        ok = Scalar(field.type, lua_gettop(L_), packed);
      } else {
        out.Tag(field.number, WireTypeOf(field.type));
        ok = Value(field, lua_gettop(L_), out, depth);
      }
      lua_pop(L_, 1);
      if (!ok) return trail.Within("[" + std::to_string(k) + "]");
    }
    // An empty packed list leaves no trace in the bytes, like an empty unpacked one; decoding
    // restores it as an empty table through FillDefaults.
    if (field.packed && count > 0) {
      out.Tag(field.number, WireType::LengthDelimited);
      out.LengthDelimited(packed.Bytes());
    }
    return true;
  }

  lua_State* L_;
};

// ---- decoding ---------------------------------------------------------------------------------

class Decoder {
 public:
  Decoder(lua_State* L, std::string_view whole) : L_(L), whole_(whole) {}
  Trail trail;

  // Fills the table on top of the stack from `data`.
  bool Message(const MessageType& type, std::string_view data, int depth, bool fresh) {
    if (!lua_checkstack(L_, 6)) return trail.Fail("Lua stack overflow");
    const int table = lua_gettop(L_);
    // Defaults go in before the bytes are read, so whatever is present overwrites them. When
    // merging into an existing table they are left out, as they would erase values read earlier.
    if (fresh) FillDefaults(type, table);
    WireReader reader(data);
    while (!reader.AtEnd()) {
      uint32_t number = 0;
      WireType wire = WireType::Varint;
      if (!reader.Tag(number, wire)) return Malformed(reader, data);
      const FieldSpec* field = type.FindByNumber(number);
      // Unknown field numbers and known ones with an unexpected wire type are skipped without an
      // error, so bytes written from a newer message definition can still be read.
      if (field == nullptr || !Accepts(*field, wire)) {
        if (!reader.Skip(wire)) return Malformed(reader, data);
        continue;
      }
      if (!Field(*field, wire, reader, data, table, depth)) return trail.Within(field->name);
    }
    return true;
  }

 private:
  // A repeated scalar is accepted packed or unpacked, whatever the schema's packed flag says; that
  // flag matters for encoding.
  static bool Accepts(const FieldSpec& field, WireType wire) {
    return wire == WireTypeOf(field.type) ||
           (field.repeated && IsPackable(field.type) && wire == WireType::LengthDelimited);
  }

  // `data` must be the slice that `reader` reads. Its distance from the start of the whole input
  // turns a local offset into a global one: a fault at offset 3 of a nested message that starts at
  // byte 10 is reported at byte 13.
  bool Malformed(const WireReader& reader, std::string_view data) {
    const size_t at = static_cast<size_t>(data.data() - whole_.data()) + reader.Offset();
    return trail.Fail(std::string(reader.Error()) + " at byte " + std::to_string(at));
  }

  void PushKey(const FieldSpec& field) { lua_pushlstring(L_, field.name.data(), field.name.size()); }

  void FillDefaults(const MessageType& type, int table) {
    for (const FieldSpec& field : type.fields) {
      // An absent single message stays nil, so a script can tell it from an empty one. It also
      // keeps a type that contains itself from being filled without end.
      if (field.type == FieldType::Message && !field.repeated) continue;
      PushKey(field);
      if (field.repeated) {
        lua_newtable(L_);
      } else if (field.type == FieldType::Bool) {
        lua_pushboolean(L_, 0);
      } else if (field.type == FieldType::Float || field.type == FieldType::Double) {
        lua_pushnumber(L_, 0);
      } else if (field.type == FieldType::String || field.type == FieldType::Bytes) {
        lua_pushliteral(L_, "");
      } else {
        lua_pushinteger(L_, 0);
      }
      lua_rawset(L_, table);
    }
  }

  bool Field(const FieldSpec& field, WireType wire, WireReader& reader, std::string_view data,
             int table, int depth) {
    if (!field.repeated) {
      // The key lies below the value so that the lua_rawset at the end can take both. A scalar
      // seen twice simply overwrites the first value. On failure the leftovers stay on the stack
      // until DecodeBody cuts it back.
      PushKey(field);
      if (field.type == FieldType::Message) {
        // A message seen twice merges, as the wire format wants.
        PushKey(field);
        // The lookup replaces the second key with the table found, leaving the first key for the
        // final store. Only a table made here gets defaults.
        const bool fresh = lua_rawget(L_, table) != LUA_TTABLE;
        if (fresh) {
          lua_pop(L_, 1);
          lua_newtable(L_);
        }
        if (!Nested(field, reader, data, depth, fresh)) return false;
      } else if (!Value(field.type, reader, data)) {
        return false;
      }
      lua_rawset(L_, table);
      return true;
    }
    PushKey(field);
    // FillDefaults has normally put the list there already. Otherwise a new one is stored at once,
    // and a reference to it stays on the stack for appending.
    if (lua_rawget(L_, table) != LUA_TTABLE) {
      lua_pop(L_, 1);
      lua_newtable(L_);
      PushKey(field);
      lua_pushvalue(L_, -2);
      lua_rawset(L_, table);
    }
    const int list = lua_gettop(L_);
    // Appending continues after what the list already holds, so several packed runs and single
    // elements of one field join up: after a run of two, the next element gets index 3.
    auto next = static_cast<lua_Integer>(lua_rawlen(L_, list));
    bool ok = true;
    if (wire == WireType::LengthDelimited && IsPackable(field.type)) {
      std::string_view run;
      ok = reader.LengthDelimited(run) || Malformed(reader, data);
      // The packed run has its own reader, so an element cannot read past the run's end into the
      // next field. If the run itself was unreadable, `ok` keeps the loop from starting.
      WireReader packed(run);
      while (ok && !packed.AtEnd()) {
        ok = Value(field.type, packed, run);
        if (ok) lua_rawseti(L_, list, ++next);
      }
    } else if (field.type == FieldType::Message) {
      lua_newtable(L_);
      ok = Nested(field, reader, data, depth, true);
      if (ok) lua_rawseti(L_, list, ++next);
    } else {
      ok = Value(field.type, reader, data);
      if (ok) lua_rawseti(L_, list, ++next);
    }
    if (!ok) {
      // Drops the list and any half-built element. `next` counts the stored elements, so the one
      // that failed is next + 1 in Lua's counting.
      lua_settop(L_, list - 1);
      return trail.Within("[" + std::to_string(next + 1) + "]");
    }
    lua_pop(L_, 1);
    return true;
  }

  // Decodes a length-delimited message into the table on top of the stack.
  bool Nested(const FieldSpec& field, WireReader& reader, std::string_view data, int depth,
              bool fresh) {
    std::string_view bytes;
    if (!reader.LengthDelimited(bytes)) return Malformed(reader, data);
    // Tested before the recursion, with the top message at depth 1, so decoding allows as many
    // levels as encoding.
    if (depth + 1 > kMaxNesting) {
      return trail.Fail("nesting deeper than " + std::to_string(kMaxNesting) + " levels");
    }
    return Message(*field.message, bytes, depth + 1, fresh);
  }

  // Reads one scalar and pushes it.
  bool Value(FieldType type, WireReader& reader, std::string_view data) {
    // Success pushes exactly one value and failure pushes none; the callers' stack handling
    // depends on that.
    uint64_t v = 0;
    uint32_t v32 = 0;
    std::string_view bytes;
    switch (WireTypeOf(type)) {
      case WireType::Varint:
        if (!reader.Varint(v)) return Malformed(reader, data);
        PushVarint(type, v);
        return true;
      case WireType::Fixed32:
        if (!reader.Fixed32(v32)) return Malformed(reader, data);
        if (type == FieldType::Float) {
          lua_pushnumber(L_, static_cast<lua_Number>(std::bit_cast<float>(v32)));
        } else if (type == FieldType::SFixed32) {
          lua_pushinteger(L_, static_cast<int32_t>(v32));
        } else {
          lua_pushinteger(L_, static_cast<lua_Integer>(v32));
        }
        return true;
      case WireType::Fixed64:
        if (!reader.Fixed64(v)) return Malformed(reader, data);
        if (type == FieldType::Double) {
          lua_pushnumber(L_, static_cast<lua_Number>(std::bit_cast<double>(v)));
        } else {
          // A fixed64 above 9223372036854775807 appears as a negative Lua integer with the same
          // bits.
          lua_pushinteger(L_, static_cast<lua_Integer>(v));
        }
        return true;
      default:
        if (!reader.LengthDelimited(bytes)) return Malformed(reader, data);
        lua_pushlstring(L_, bytes.data(), bytes.size());
        return true;
    }
  }

  void PushVarint(FieldType type, uint64_t v) {
    switch (type) {
      case FieldType::Bool:
        lua_pushboolean(L_, v != 0 ? 1 : 0);
        break;
      case FieldType::Int32:
      case FieldType::Enum:
        // Only the low 32 bits count, so the ten-byte form of -1 comes back as -1.
        lua_pushinteger(L_, static_cast<int32_t>(static_cast<uint32_t>(v)));
        break;
      case FieldType::UInt32:
        // Widening from the unsigned type keeps large values positive, up to 4294967295.
        lua_pushinteger(L_, static_cast<lua_Integer>(static_cast<uint32_t>(v)));
        break;
      case FieldType::SInt32:
        lua_pushinteger(L_, ZigZagDecode32(static_cast<uint32_t>(v)));
        break;
      case FieldType::SInt64:
        lua_pushinteger(L_, ZigZagDecode64(v));
        break;
      default:  // int64, uint64 (as its bit pattern)
        lua_pushinteger(L_, static_cast<lua_Integer>(v));
        break;
    }
  }

  lua_State* L_;
  // The complete input, kept to compute error positions. It is a view of the Lua string at stack
  // index 2, which DecodeBody leaves in place during the walk.
  std::string_view whole_;
};

// ---- module functions -------------------------------------------------------------------------

// Reads entry[key] of a schema field entry; false when it has another type (nil allowed if
// `optional`).
bool EntryField(lua_State* L, int entry, const char* key, int type, bool optional) {
  // The value stays on the stack whether or not its type fits; RegisterBody reads it from there
  // and clears it when the next entry begins.
  lua_pushstring(L, key);
  const int found = lua_rawget(L, entry);
  return found == type || (optional && found == LUA_TNIL);
}

// The type is built completely before the schema sees it, so a bad entry raises an error without
// leaving a half-registered type behind.
int RegisterBody(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING) return BadArgument(L, 1, "pb.register", "string");
  if (lua_type(L, 2) != LUA_TTABLE) return BadArgument(L, 2, "pb.register", "table");
  MessageType type;
  type.name = lua_tostring(L, 1);
  const lua_Unsigned count = lua_rawlen(L, 2);
  for (lua_Unsigned k = 1; k <= count; ++k) {
    // Clears what the previous entry left, so that the current entry lands at index 3.
    lua_settop(L, 2);
    lua_rawgeti(L, 2, static_cast<lua_Integer>(k));
    const std::string where = "pb.register: " + type.name + " field " + std::to_string(k) + ": ";
    if (!lua_istable(L, 3)) return PushError(L, where + "table expected, got " + GotName(L, 3));
    FieldSpec field;
    lua_Integer number = 0;
    if (!EntryField(L, 3, "name", LUA_TSTRING, false)) return PushError(L, where + "name expected");
    field.name = lua_tostring(L, -1);
    // The range test guards the cast to uint32_t below: -1 or 4294967296 is refused here instead
    // of wrapping round to another number.
    if (!EntryField(L, 3, "number", LUA_TNUMBER, false) || !ToInteger(L, -1, number) ||
        !std::in_range<uint32_t>(number)) {
      return PushError(L, where + "integer number expected");
    }
    field.number = static_cast<uint32_t>(number);
    if (!EntryField(L, 3, "type", LUA_TSTRING, false)) return PushError(L, where + "type expected");
    const std::string typeName = lua_tostring(L, -1);
    if (auto scalar = ScalarTypeByName(typeName)) {
      field.type = *scalar;
    } else {
      // Any name that is not a scalar type is taken as a message type and kept as text here. A
      // misspelled scalar such as "int23" therefore passes this point as a reference to a message.
      field.type = FieldType::Message;
      field.messageName = typeName;
    }
    if (!EntryField(L, 3, "repeated", LUA_TBOOLEAN, true) ||
        !EntryField(L, 3, "packed", LUA_TBOOLEAN, true)) {
      return PushError(L, where + "repeated and packed must be booleans");
    }
    // Both lookups left their value on the stack, repeated below packed, so the order of the two
    // calls above matters. An absent flag is nil and counts as false.
    field.repeated = lua_toboolean(L, -2) != 0;
    field.packed = lua_toboolean(L, -1) != 0;
    type.fields.push_back(std::move(field));
  }
  if (auto error = SchemaOf(L).Register(std::move(type))) return PushError(L, "pb.register: " + *error);
  lua_pushboolean(L, 1);
  return 1;
}

// The message type named by argument 1, resolved; nullptr with the error pushed otherwise.
MessageType* TypeArgument(lua_State* L, const char* function) {
  if (lua_type(L, 1) != LUA_TSTRING) {
    BadArgument(L, 1, function, "string");
    return nullptr;
  }
  MessageType* type = SchemaOf(L).Find(lua_tostring(L, 1));
  if (type == nullptr) {
    PushError(L, std::string(function) + ": unknown message type '" + lua_tostring(L, 1) + "'");
    return nullptr;
  }
  // Encoder and Decoder follow each message field's type pointer without testing it, so the type's
  // references are resolved before either walk starts.
  if (auto error = SchemaOf(L).Resolve(*type)) {
    PushError(L, std::string(function) + ": " + *error);
    return nullptr;
  }
  return type;
}

int EncodeBody(lua_State* L) {
  MessageType* type = TypeArgument(L, "pb.encode");
  if (type == nullptr) return kRaise;
  if (lua_type(L, 2) != LUA_TTABLE) return BadArgument(L, 2, "pb.encode", "table");
  // Surplus arguments are dropped so the message table is on top at index 2 when the walk begins.
  lua_settop(L, 2);
  Encoder encoder(L);
  WireWriter out;
  if (!encoder.Message(*type, 2, out, 1)) {
    return PushError(L, "pb.encode(" + type->name + "): " + encoder.trail.Text());
  }
  lua_pushlstring(L, out.Bytes().data(), out.Bytes().size());
  return 1;
}

int DecodeBody(lua_State* L) {
  MessageType* type = TypeArgument(L, "pb.decode");
  if (type == nullptr) return kRaise;
  // A wrong argument type is a mistake in the script and raises an error. Broken bytes are
  // reported below as two return values, so a script can handle bad input without pcall.
  if (lua_type(L, 2) != LUA_TSTRING) return BadArgument(L, 2, "pb.decode", "string");
  lua_settop(L, 2);
  const std::string_view bytes = ToBytes(L, 2);
  Decoder decoder(L, bytes);
  lua_newtable(L);
  if (!decoder.Message(*type, bytes, 1, true)) {
    // Removes the partly filled table along with whatever the failed walk left, so the script sees
    // nil and never half a message.
    lua_settop(L, 2);
    lua_pushnil(L);
    const std::string error = "pb.decode(" + type->name + "): " + decoder.trail.Text();
    lua_pushlstring(L, error.data(), error.size());
    return 2;
  }
  return 1;
}

// Each entry writes its own tag, so a number may occur several times, and lists are written
// unpacked. The entry {1, "int32", 150} gives 08 96 01 in hex.
int EncodeFieldsBody(lua_State* L) {
  if (lua_type(L, 1) != LUA_TTABLE) return BadArgument(L, 1, "pb.encodefields", "table");
  lua_settop(L, 1);
  Encoder encoder(L);
  WireWriter out;
  const lua_Unsigned count = lua_rawlen(L, 1);
  for (lua_Unsigned k = 1; k <= count; ++k) {
    lua_settop(L, 1);
    const std::string where = "pb.encodefields: entry " + std::to_string(k) + ": ";
    if (lua_rawgeti(L, 1, static_cast<lua_Integer>(k)) != LUA_TTABLE) {
      return PushError(L, where + "{number, type, value} expected, got " + GotName(L, 2));
    }
    // With the entry at index 2, its number, type name and value land at 3, 4 and 5, the indices
    // used below.
    lua_rawgeti(L, 2, 1);
    lua_rawgeti(L, 2, 2);
    lua_rawgeti(L, 2, 3);
    lua_Integer number = 0;
    // The number is checked before the cast and before anything of this entry is written, so a
    // zero, negative or too large field number cannot form a tag.
    if (!ToInteger(L, 3, number) || number < 1 || number > kMaxFieldNumber) {
      return PushError(L, where + "field number expected, got " + GotName(L, 3));
    }
    std::optional<FieldType> type;
    if (lua_type(L, 4) == LUA_TSTRING) type = ScalarTypeByName(lua_tostring(L, 4));
    if (!type) return PushError(L, where + "scalar type name expected, got " + GotName(L, 4));
    out.Tag(static_cast<uint32_t>(number), WireTypeOf(*type));
    if (!encoder.Scalar(*type, 5, out)) return PushError(L, where + encoder.trail.Text());
  }
  lua_pushlstring(L, out.Bytes().data(), out.Bytes().size());
  return 1;
}

// Without a schema the values stay raw: varints are not zigzag-decoded, fixed-width values are
// integers even if they were written as floats, and length-delimited data is a string. A nested
// message can be opened by passing that string in again.
int DecodeFieldsBody(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING) return BadArgument(L, 1, "pb.decodefields", "string");
  lua_settop(L, 1);
  const std::string_view bytes = ToBytes(L, 1);
  WireReader reader(bytes);
  lua_newtable(L);
  lua_Integer next = 0;
  while (!reader.AtEnd()) {
    uint32_t number = 0;
    WireType wire = WireType::Varint;
    uint64_t v = 0;
    uint32_t v32 = 0;
    std::string_view value;
    bool ok = reader.Tag(number, wire);
    if (ok) {
      lua_createtable(L, 0, 3);
      lua_pushinteger(L, number);
      lua_setfield(L, -2, "number");
      lua_pushinteger(L, static_cast<lua_Integer>(wire));
      lua_setfield(L, -2, "wire");
      switch (wire) {
        case WireType::Varint:
          ok = reader.Varint(v);
          // A value is pushed even when the read failed, so the stores after the switch find the
          // stack they expect. The failure branch then discards the whole list.
          lua_pushinteger(L, static_cast<lua_Integer>(v));
          break;
        case WireType::Fixed64:
          ok = reader.Fixed64(v);
          lua_pushinteger(L, static_cast<lua_Integer>(v));
          break;
        case WireType::Fixed32:
          ok = reader.Fixed32(v32);
          lua_pushinteger(L, static_cast<lua_Integer>(v32));
          break;
        default:
          ok = reader.LengthDelimited(value);
          lua_pushlstring(L, value.data(), value.size());
          break;
      }
      lua_setfield(L, -2, "value");
      lua_rawseti(L, 2, ++next);
    }
    if (!ok) {
      lua_settop(L, 1);
      lua_pushnil(L);
      const std::string error = "pb.decodefields: " + std::string(reader.Error()) + " at byte " +
                                std::to_string(reader.Offset());
      lua_pushlstring(L, error.data(), error.size());
      return 2;
    }
  }
  return 1;
}

// The lua_CFunction of a body: the body's C++ scope has closed before any error is raised.
template <int (*Body)(lua_State*)>
int Raising(lua_State* L) {
  int results = kRaise;
  // A C++ exception must not travel through Lua's C frames, so it is turned into an ordinary
  // script error here.
  try {
    results = Body(L);
  } catch (const std::exception& e) {
    results = PushError(L, std::string("pb: ") + e.what());
  }
  if (results != kRaise) return results;
  // Puts the calling script's position in front of the message. lua_error may jump away without
  // running destructors, which is why the bodies return kRaise instead of calling it themselves.
  luaL_where(L, 1);
  lua_insert(L, -2);
  lua_concat(L, 2);
  return lua_error(L);
}

}  // namespace

namespace {

// Kept by hand beside the function table in OpenModule; a function added or renamed there needs
// its entry here as well.
constexpr FunctionDoc kFunctionDocs[] = {
    {"pb.register", "(typeName: string, fields: table)",
     "registers a message type: `fields` lists `{name = \"cmd_id\", number = 1, type = \"int32\", repeated = true?, "
     "packed = true?}`; `type` is a scalar type or another registered message type"},
    {"pb.encode", "(typeName: string, message: table) -> string",
     "the message's bytes; absent (nil) fields are left out"},
    {"pb.decode", "(typeName: string, bytes: string) -> table?, string?",
     "the message, or nil and the fault; absent scalars read as their defaults, repeated fields as empty lists"},
    {"pb.encodefields", "(fields: table) -> string",
     "bytes from `{ {number, type, value}, ... }` in that order"},
    {"pb.decodefields", "(bytes: string) -> table?, string?",
     "`{ {number =, wire =, value =}, ... }` in wire order, or nil and the fault"},
};

}  // namespace

// The array is static, so the caller must not free it; its length is returned through `count`.
const FunctionDoc* ModuleFunctionDocs(size_t& count) {
  count = std::size(kFunctionDocs);
  return kFunctionDocs;
}

int OpenModule(lua_State* L) {
  lua_createtable(L, 0, 5);
  // The Schema lives in memory owned by Lua and is constructed before its metatable is attached,
  // so the finalizer cannot meet an unbuilt object. A new Lua state gets its own Schema and starts
  // with no types from an earlier one.
  new (lua_newuserdatauv(L, sizeof(Schema), 0)) Schema();
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, &SchemaGc);
  // __gc has to be in the metatable before lua_setmetatable, because Lua decides at that moment
  // whether the object will be finalized.
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  static const luaL_Reg kFunctions[] = {
      {"register", &Raising<&RegisterBody>},
      {"encode", &Raising<&EncodeBody>},
      {"decode", &Raising<&DecodeBody>},
      {"encodefields", &Raising<&EncodeFieldsBody>},
      {"decodefields", &Raising<&DecodeFieldsBody>},
      {nullptr, nullptr},
  };
  // Takes the userdata off the stack and makes it upvalue 1 of each function. The functions
  // thereby keep the Schema alive, even if a script holds just one of them and drops the module
  // table.
  luaL_setfuncs(L, kFunctions, 1);
  return 1;
}

void RegisterModule(lua_State* L) {
  // An entry in package.preload costs nothing until a script calls require("pb"). OpenModule runs
  // then, and require caches its table, so later calls share the same registered types.
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  lua_pushcfunction(L, &OpenModule);
  lua_setfield(L, -2, "pb");
  lua_pop(L, 1);
}

}  // namespace quill::pb
