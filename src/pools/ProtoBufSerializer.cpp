/*
 * Converts battle messages to and from protobuf wire bytes, driven by a table that lists each
 * type's fields and the accessor that reaches them. Decoding walks the input recursively, taking
 * records and buffers from the given MessageSources and attaching each child once it is complete.
 * Encoding walks the same table and builds nested messages from the inside out. Fields the table
 * does not know are kept as raw bytes in the record and written back after the known ones.
 */
#include "pools/ProtoBufSerializer.h"

#include <array>
#include <string_view>
#include <utility>
#include <variant>

#include "extras/PbWire.h"
#include "pools/BattleMessages.h"
#include "pools/CmdWithFrameDecorator.h"
#include "pools/CmdWithFramePool.h"
#include "pools/NtfBattleFrameDataDecorator.h"
#include "pools/NtfBattleFrameDataPool.h"
#include "pools/OneCmdDecorator.h"
#include "pools/OneCmdPool.h"
#include "pools/OneSlotDecorator.h"
#include "pools/OneSlotPool.h"
#include "pools/ProtoFactory.h"

namespace quill {
namespace {

using battle::ntf_battle_frame_data;
using battle::one_cmd;
using CmdWithFrame = ntf_battle_frame_data::cmd_with_frame;
using OneSlot = ntf_battle_frame_data::one_slot;

// Decides both the wire type expected for a field and how the decoder reads its value.
enum class Kind { Int32, UInt32, Bytes, Message };

// One row of a schema. For a Message field, `child` must name a type that Schemas lists, because
// its schema is looked up and dereferenced without a check.
struct Field {
  std::int32_t number;
  Kind kind;
  bool repeated = false;
  const std::type_info* child = nullptr;  // for Kind::Message
  // For a field the accessor does not read back: the value straight from the record.
  std::int32_t (*direct)(const ProtoMessage&) = nullptr;
};

// The order of `fields` is also the order in which they are encoded.
struct Schema {
  const std::type_info* type;
  const ProtoFieldAccessor* accessor;
  std::vector<Field> fields;

  const Field* Find(std::uint32_t number) const {
    for (const Field& field : fields) {
      if (static_cast<std::uint32_t>(field.number) == number) return &field;
    }
    return nullptr;
  }
};

// The frame accessor reads field 8 back as none; a round trip must keep it all the same.
std::int32_t IsCheckFrame(const ProtoMessage& message) {
  return static_cast<const ntf_battle_frame_data&>(message).is_check_frame;
}

// Built on the first call and shared afterwards; C++ makes that first initialisation thread-safe.
// A new message type needs an entry here, a larger array size, a pool in the default constructor
// and a case in Allocating.
const std::array<Schema, 4>& Schemas() {
  static const battle::OneCmdDecorator cmdAccessor;
  static const battle::OneSlotDecorator slotAccessor;
  static const battle::CmdWithFrameDecorator entryAccessor;
  static const battle::NtfBattleFrameDataDecorator frameAccessor;
  static const std::array<Schema, 4> schemas = {
      Schema{&typeid(one_cmd), &cmdAccessor,
             {{1, Kind::Int32}, {2, Kind::UInt32}, {3, Kind::Bytes}}},
      Schema{&typeid(OneSlot), &slotAccessor,
             {{1, Kind::Int32}, {3, Kind::Message, true, &typeid(CmdWithFrame)}}},
      Schema{&typeid(CmdWithFrame), &entryAccessor,
             {{1, Kind::Int32}, {2, Kind::Message, false, &typeid(one_cmd)}}},
      Schema{&typeid(ntf_battle_frame_data), &frameAccessor,
             {{1, Kind::Int32},
              {3, Kind::Message, true, &typeid(OneSlot)},
              {5, Kind::Int32},
              {6, Kind::Int32},
              {7, Kind::Int32},
              {8, Kind::Int32, false, nullptr, &IsCheckFrame}}},
  };
  return schemas;
}

const Schema* SchemaOf(const std::type_info& type) {
  for (const Schema& schema : Schemas()) {
    if (*schema.type == type) return &schema;
  }
  return nullptr;
}

// A known field number that arrives with another wire type than this is treated as unknown, not as
// an error.
pb::WireType WireOf(Kind kind) {
  return kind == Kind::Bytes || kind == Kind::Message ? pb::WireType::LengthDelimited
                                                      : pb::WireType::Varint;
}

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Holds the state of one Decode call. `whole_` stays the complete input while the recursion works
// on parts of it, so that errors can give absolute positions.
class Decoder {
 public:
  Decoder(const MessageSources& sources, std::string_view whole) : sources_(sources), whole_(whole) {}

  std::string error;

  // Decodes `data` (a part of the whole input) into `record`, merging into what it holds.
  bool Into(const Schema& schema, ProtoMessage& record, std::string_view data) {
    pb::WireReader reader(data);
    while (!reader.AtEnd()) {
      // Taken before the tag is read, so that the raw bytes of an unknown field include its tag
      // and can be written back unchanged.
      const size_t start = reader.Offset();
      std::uint32_t number = 0;
      pb::WireType wire = pb::WireType::Varint;
      if (!reader.Tag(number, wire)) return Malformed(reader, data);
      const Field* field = schema.Find(number);
      if (field == nullptr || wire != WireOf(field->kind)) {
        if (!reader.Skip(wire)) return Malformed(reader, data);
        const std::string_view raw = data.substr(start, reader.Offset() - start);
        record.unknownFields.insert(record.unknownFields.end(), raw.begin(), raw.end());
        continue;
      }
      if (!Value(schema, *field, record, reader, data)) return false;
    }
    return true;
  }

 private:
  bool Value(const Schema& schema, const Field& field, ProtoMessage& record,
             pb::WireReader& reader, std::string_view data) {
    if (field.kind == Kind::Int32 || field.kind == Kind::UInt32) {
      std::uint64_t value = 0;
      if (!reader.Varint(value)) return Malformed(reader, data);
      schema.accessor->SetValue(&record, ProtoValue(value), field.number);
      return true;
    }
    std::string_view bytes;
    if (!reader.LengthDelimited(bytes)) return Malformed(reader, data);
    if (field.kind == Kind::Bytes) {
      // `bytes` only views the input; the source makes the buffer that the record will own.
      schema.accessor->SetValue(&record, ProtoValue(sources_.bytes(AsBytes(bytes))), field.number);
      return true;
    }
    const Schema& child = *SchemaOf(*field.child);
    if (!field.repeated) {
      // An embedded message seen again merges into the one already there.
      ProtoFieldRef existing = schema.accessor->GetValue(&record, field.number);
      // If a first `cmd` sets cmd_id 7 and a second only UID 9, the entry ends with one command
      // holding both. The const_cast is allowed because `record` itself is not const.
      if (auto* const* held = std::get_if<const ProtoMessage*>(&existing); held && *held) {
        return Into(child, const_cast<ProtoMessage&>(**held), bytes);
      }
    }
    std::unique_ptr<ProtoMessage> message = sources_.record(*child.type);
    if (message == nullptr) {
      error = std::string("no record source for ") + child.type->name();
      return false;
    }
    // The child is attached only after it has decoded fully, so a failure recycles it here, and
    // each caller up the recursion recycles the record it still owns.
    if (!Into(child, *message, bytes)) {
      sources_.recycle(std::move(message));
      return false;
    }
    schema.accessor->SetValue(&record, ProtoValue(std::move(message)), field.number);
    return true;
  }

  bool Malformed(const pb::WireReader& reader, std::string_view data) {
    // Relies on `data` being a view into `whole_`. For a nested message that starts at byte 10, an
    // error at its offset 3 is reported as byte 13.
    const size_t at = static_cast<size_t>(data.data() - whole_.data()) + reader.Offset();
    error = std::string(reader.Error()) + " at byte " + std::to_string(at);
    return false;
  }

  const MessageSources& sources_;
  std::string_view whole_;
};

void EncodeInto(const Schema& schema, const ProtoMessage& message, pb::WireWriter& out);

// The length comes before the content on the wire, so the child is encoded into its own writer
// first. A child with no content is still written, with length 0, which keeps it present after
// decoding.
void EncodeMessage(const Field& field, const ProtoMessage& child, pb::WireWriter& out) {
  pb::WireWriter nested;
  EncodeInto(*SchemaOf(*field.child), child, nested);
  out.Tag(static_cast<std::uint32_t>(field.number), pb::WireType::LengthDelimited);
  out.LengthDelimited(nested.Bytes());
}

void EncodeInto(const Schema& schema, const ProtoMessage& message, pb::WireWriter& out) {
  const auto number = [](const Field& field) { return static_cast<std::uint32_t>(field.number); };
  for (const Field& field : schema.fields) {
    ProtoFieldRef value = field.direct != nullptr ? ProtoFieldRef(field.direct(message))
                                                  : schema.accessor->GetValue(&message, field.number);
    // Zero is left out, as a fresh record already holds it.
    if (const auto* v = std::get_if<std::int32_t>(&value); v && *v != 0) {
      out.Tag(number(field), pb::WireType::Varint);
      // A negative int32 is widened to 64 bits as protobuf expects, so -1 takes ten bytes.
      out.Varint(static_cast<std::uint64_t>(static_cast<std::int64_t>(*v)));  // sign-extended
    } else if (const auto* u = std::get_if<std::uint32_t>(&value); u && *u != 0) {
      out.Tag(number(field), pb::WireType::Varint);
      out.Varint(*u);
    } else if (const auto* bytes = std::get_if<const ByteBuffer*>(&value); bytes && *bytes) {
      // Tests presence, not size: an empty buffer is written with length 0, an absent one not at
      // all.
      out.Tag(number(field), pb::WireType::LengthDelimited);
      out.LengthDelimited(AsText(**bytes));
    } else if (const auto* child = std::get_if<const ProtoMessage*>(&value); child && *child) {
      EncodeMessage(field, **child, out);
    } else if (const auto* list = std::get_if<RepeatedFieldRef>(&value)) {
      for (size_t i = 0; i < list->Size(); ++i) EncodeMessage(field, *list->At(i), out);
    }
  }
  // What came in unknown goes out again.
  out.Append(AsText(message.unknownFields));
}

template <class T>
std::unique_ptr<ProtoMessage> Make() {
  return std::make_unique<T>();
}

}  // namespace

// Draws on the pools registered with ProtoFactory, so these must be in place before the first
// Decode.
MessageSources MessageSources::Pooled() {
  return {[](const std::type_info& type) { return ProtoFactory::Get(type); },
          [](std::span<const std::uint8_t> bytes) { return StreamBufferPool::DeepCopy(bytes); },
          [](std::unique_ptr<ProtoMessage> tree) { ProtoFactory::Recycle(std::move(tree)); }};
}

// Needs no registered pools: records come from the heap, and dropping the root frees the tree
// through its owning pointers.
MessageSources MessageSources::Allocating() {
  return {[](const std::type_info& type) -> std::unique_ptr<ProtoMessage> {
            if (type == typeid(one_cmd)) return Make<one_cmd>();
            if (type == typeid(OneSlot)) return Make<OneSlot>();
            if (type == typeid(CmdWithFrame)) return Make<CmdWithFrame>();
            if (type == typeid(ntf_battle_frame_data)) return Make<ntf_battle_frame_data>();
            return nullptr;
          },
          [](std::span<const std::uint8_t> bytes) { return ByteBuffer(bytes.begin(), bytes.end()); },
          [](std::unique_ptr<ProtoMessage> tree) { tree.reset(); }};
}

// Registers the four pools that the pooled sources draw on. The constructor taking sources
// registers none.
ProtoBufSerializer::ProtoBufSerializer() : ProtoBufSerializer(MessageSources::Pooled()) {
  Schemas();  // the accessors
  ProtoFactory::AddProtoPool(typeid(one_cmd), std::make_shared<OneCmdPool>());
  ProtoFactory::AddProtoPool(typeid(OneSlot), std::make_shared<OneSlotPool>());
  ProtoFactory::AddProtoPool(typeid(CmdWithFrame), std::make_shared<CmdWithFramePool>());
  ProtoFactory::AddProtoPool(typeid(ntf_battle_frame_data), std::make_shared<NtfBattleFrameDataPool>());
}

ProtoBufSerializer::ProtoBufSerializer(MessageSources sources) : sources_(sources) {}

// On success `error` is empty; on failure the partly filled tree goes back to the source and no
// record is returned. Empty input is valid and yields the record just as the source gave it.
DecodeResult ProtoBufSerializer::Decode(const std::type_info& type,
                                        std::span<const std::uint8_t> bytes) const {
  const Schema* schema = SchemaOf(type);
  if (schema == nullptr) return {nullptr, std::string("not a battle message type: ") + type.name()};
  std::unique_ptr<ProtoMessage> record = sources_.record(type);
  if (record == nullptr) return {nullptr, std::string("no record source for ") + type.name()};
  Decoder decoder(sources_, AsText(bytes));
  if (!decoder.Into(*schema, *record, AsText(bytes))) {
    sources_.recycle(std::move(record));
    return {nullptr, std::move(decoder.error)};
  }
  return {std::move(record), {}};
}

// Chooses the schema by the record's dynamic type. An unlisted type gives an empty buffer, and so
// does a record with only default values, so the result does not tell them apart. The buffer comes
// from StreamBufferPool whichever sources are in use.
ByteBuffer ProtoBufSerializer::Encode(const ProtoMessage& message) const {
  const Schema* schema = SchemaOf(typeid(message));
  if (schema == nullptr) return {};
  pb::WireWriter out;
  EncodeInto(*schema, message, out);
  return StreamBufferPool::DeepCopy(AsBytes(out.Bytes()));
}

}  // namespace quill
