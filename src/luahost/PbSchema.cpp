/*
 * Keeps message types by name and links their fields to one another on demand. Register checks a
 * definition, sorts its fields by number and advances the generation counter. Resolve walks the
 * message references and stamps each type it reaches with the current generation, so a repeated
 * Resolve returns at once until the next Register. A field's message pointer may be followed only
 * after its type has been resolved.
 */
#include "luahost/PbSchema.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

namespace quill::pb {

namespace {

constexpr std::array<std::pair<std::string_view, FieldType>, 16> kScalars{{
    {"int32", FieldType::Int32},       {"int64", FieldType::Int64},
    {"uint32", FieldType::UInt32},     {"uint64", FieldType::UInt64},
    {"sint32", FieldType::SInt32},     {"sint64", FieldType::SInt64},
    {"bool", FieldType::Bool},         {"enum", FieldType::Enum},
    {"fixed32", FieldType::Fixed32},   {"sfixed32", FieldType::SFixed32},
    {"fixed64", FieldType::Fixed64},   {"sfixed64", FieldType::SFixed64},
    {"float", FieldType::Float},       {"double", FieldType::Double},
    {"string", FieldType::String},     {"bytes", FieldType::Bytes},
}};

}  // namespace

std::optional<FieldType> ScalarTypeByName(std::string_view name) {
  for (const auto& [scalarName, type] : kScalars) {
    if (scalarName == name) return type;
  }
  return std::nullopt;
}

WireType WireTypeOf(FieldType type) {
  switch (type) {
    case FieldType::Fixed32:
    case FieldType::SFixed32:
    case FieldType::Float:
      return WireType::Fixed32;
    case FieldType::Fixed64:
    case FieldType::SFixed64:
    case FieldType::Double:
      return WireType::Fixed64;
    case FieldType::String:
    case FieldType::Bytes:
    case FieldType::Message:
      return WireType::LengthDelimited;
    // Int32 through Enum travel as varints. A type added to FieldType also lands here unless it
    // gets a case above.
    default:
      return WireType::Varint;
  }
}

bool IsPackable(FieldType type) { return WireTypeOf(type) != WireType::LengthDelimited; }

const FieldSpec* MessageType::FindByNumber(uint32_t number) const {
  // The binary search relies on Register having sorted the fields. With fields 1, 3 and 7, a
  // search for 4 stops at 7 and yields null.
  auto it = std::lower_bound(fields.begin(), fields.end(), number,
                             [](const FieldSpec& f, uint32_t n) { return f.number < n; });
  return it != fields.end() && it->number == number ? &*it : nullptr;
}

std::optional<std::string> Schema::Register(MessageType type) {
  if (type.name.empty()) return "a message type needs a name";
  // The views point into the strings of type.fields, so this set must not be used once the sort
  // below moves them.
  std::set<std::string_view> names;
  std::set<uint32_t> numbers;
  for (const FieldSpec& field : type.fields) {
    const std::string where = type.name + "." + field.name;
    if (field.name.empty()) return type.name + ": a field needs a name";
    if (field.number == 0 || field.number > kMaxFieldNumber) {
      return where + ": field number out of range 1.." + std::to_string(kMaxFieldNumber);
    }
    if (!names.insert(field.name).second) return where + ": field name used twice";
    if (!numbers.insert(field.number).second) {
      return where + ": field number " + std::to_string(field.number) + " used twice";
    }
    if (field.type == FieldType::Message && field.messageName.empty()) {
      return where + ": message field without a type name";
    }
    if (field.packed && (!field.repeated || !IsPackable(field.type))) {
      return where + ": only repeated numeric fields can be packed";
    }
  }
  std::sort(type.fields.begin(), type.fields.end(),
            [](const FieldSpec& a, const FieldSpec& b) { return a.number < b.number; });
  ++generation_;  // every earlier resolution is stale now
  type.resolvedIn = 0;
  // Replacing a type assigns into the existing object, which keeps the message pointers of other
  // types valid. FieldSpec pointers taken from its old field list do not survive.
  auto it = types_.find(type.name);
  if (it == types_.end()) {
    // The key is copied out first, because make_unique empties type.name by moving type before
    // emplace builds the key.
    std::string name = type.name;
    types_.emplace(std::move(name), std::make_unique<MessageType>(std::move(type)));
  } else {
    *it->second = std::move(type);
  }
  return std::nullopt;
}

MessageType* Schema::Find(std::string_view name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : it->second.get();
}

std::optional<std::string> Schema::Resolve(MessageType& type) {
  if (type.resolvedIn == generation_) return std::nullopt;
  auto error = ResolveFrom(type);
  // A failed walk leaves marks on types whose links may be incomplete. If it ran at generation 5,
  // moving to 6 makes those marks stale, so the next Resolve walks them again and reports the
  // fault again if it is still there.
  if (error) ++generation_;  // forget the marks of the failed walk
  return error;
}

std::optional<std::string> Schema::ResolveFrom(MessageType& type) {
  type.resolvedIn = generation_;  // marked first, so recursive types end the walk
  for (FieldSpec& field : type.fields) {
    if (field.type != FieldType::Message) continue;
    MessageType* target = Find(field.messageName);
    if (target == nullptr) {
      return type.name + "." + field.name + ": unknown message type '" + field.messageName + "'";
    }
    field.message = target;
    if (target->resolvedIn != generation_) {
      if (auto error = ResolveFrom(*target)) return error;
    }
  }
  return std::nullopt;
}

}  // namespace quill::pb
