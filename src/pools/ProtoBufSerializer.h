#pragma once
// Encodes and decodes the battle protocol's four message types on the protocol-buffer wire format
// (the format the scripts' "pb" module speaks), through the field accessors, so it needs no
// reflection.
//
// Setting one up registers the four field accessors and the four pools with ProtoFactory (the
// first registration for a type wins, so several serializers share them). Decoded records come
// from ProtoFactory::Get and byte fields' buffers from StreamBufferPool; the caller hands a decoded
// tree back with ProtoFactory::Recycle. Other sources can be given instead (a yardstick that
// allocates, say); they then own what they hand out.
//
// Decoding follows the wire format: fields in any order, a scalar seen twice keeps the last value,
// an embedded message seen twice is merged, repeated fields are appended in wire order; fields the
// schema does not know, or known ones of another wire type, are kept as they came in the record's
// unknownFields and written again by Encode. Input is never trusted: a malformed message is an
// error naming the fault and its byte offset, and every record taken for it is handed back.
// Encoding leaves out scalars that are 0 and absent fields, as the wire format allows.
//
// Threads: Decode and Encode may be called from any thread at the same time.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <typeinfo>

#include "pools/ProtoMessage.h"

namespace quill {

// Where a decoder takes its records and byte buffers, and how it gives them back when a decode
// fails half way.
struct MessageSources {
  std::unique_ptr<ProtoMessage> (*record)(const std::type_info& type);
  ByteBuffer (*bytes)(std::span<const std::uint8_t> copyOf);
  void (*recycle)(std::unique_ptr<ProtoMessage> tree);

  // ProtoFactory and StreamBufferPool.
  static MessageSources Pooled();
  // new and delete.
  static MessageSources Allocating();
};

struct DecodeResult {
  std::unique_ptr<ProtoMessage> message;  // none on error
  std::string error;                      // empty on success

  bool Ok() const { return message != nullptr; }
};

class ProtoBufSerializer {
 public:
  // Registers the accessors and pools; decodes from them.
  ProtoBufSerializer();
  explicit ProtoBufSerializer(MessageSources sources);

  // A message of `type` (one of the four battle types) decoded from `bytes`.
  DecodeResult Decode(const std::type_info& type, std::span<const std::uint8_t> bytes) const;

  template <class T>
  std::unique_ptr<T> Decode(std::span<const std::uint8_t> bytes, std::string* error = nullptr) const {
    DecodeResult result = Decode(typeid(T), bytes);
    if (error != nullptr) *error = result.error;
    T* typed = ProtoCast<T>(result.message.get());
    if (typed == nullptr) return nullptr;
    result.message.release();
    return std::unique_ptr<T>(typed);
  }

  // The wire form of `message`, in a buffer from StreamBufferPool; empty for a record of a type
  // this serializer does not know.
  ByteBuffer Encode(const ProtoMessage& message) const;

 private:
  MessageSources sources_;
};

}  // namespace quill
