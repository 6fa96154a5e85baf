#pragma once
// Message schemas for the "pb" module: named message types with typed, numbered fields.
//
// Message types refer to each other by name, so they may be registered in any order and may be
// recursive; Resolve links the references before a type is used and names a missing one.
// Registering a name again replaces that type in place (scripts re-run their schema modules when
// reloaded); references to it stay valid. Pure C++, no Lua; one Schema per Lua state.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extras/PbWire.h"

namespace quill::pb {

enum class FieldType {
  Int32, Int64, UInt32, UInt64, SInt32, SInt64, Bool, Enum,
  Fixed32, SFixed32, Fixed64, SFixed64, Float, Double,
  String, Bytes, Message,
};

// The scalar type named `name` ("int32", "bytes", ...); nullopt for any other name (a message).
std::optional<FieldType> ScalarTypeByName(std::string_view name);
WireType WireTypeOf(FieldType type);
// Numeric scalars, which repeated fields may pack into one length-delimited run.
bool IsPackable(FieldType type);

struct MessageType;

struct FieldSpec {
  std::string name;
  uint32_t number = 0;
  FieldType type = FieldType::Int32;
  std::string messageName;  // for FieldType::Message
  const MessageType* message = nullptr;  // set by Resolve
  bool repeated = false;
  bool packed = false;  // written packed; packed and unpacked input are both read
};

struct MessageType {
  std::string name;
  std::vector<FieldSpec> fields;  // ordered by number
  uint64_t resolvedIn = 0;        // the schema generation of the last successful Resolve

  const FieldSpec* FindByNumber(uint32_t number) const;
};

class Schema {
 public:
  // Checks and adds (or replaces) a type; the fault when the definition is invalid.
  std::optional<std::string> Register(MessageType type);
  MessageType* Find(std::string_view name) const;
  // Links every message reference reachable from `type`; the fault when one names no type.
  std::optional<std::string> Resolve(MessageType& type);

 private:
  std::optional<std::string> ResolveFrom(MessageType& type);

  std::map<std::string, std::unique_ptr<MessageType>, std::less<>> types_;
  uint64_t generation_ = 1;
};

}  // namespace quill::pb
