#pragma once
// Reading and writing a message record's fields by their number on the wire, so the serializer
// needs no knowledge of the record types. There is one accessor per message type.
//
// Values going in (ProtoValue) are owned: an integer of any width, unboxed to the field's type
// by keeping its low bits as the wire format does; a byte buffer; or a message, which the target
// takes over. Values coming out (ProtoFieldRef) are borrowed from the target and live as long as
// it does: an integer of the field's own type, the byte buffer, the child message, or the
// repeated field itself. std::monostate is "none" either way.
//
// Threads: accessors hold no state; a record may be accessed by its owner only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <typeinfo>
#include <variant>
#include <vector>

#include "pools/ProtoMessage.h"

namespace quill {

using ProtoValue = std::variant<std::monostate, std::int32_t, std::uint32_t, std::int64_t,
                                std::uint64_t, ByteBuffer, std::unique_ptr<ProtoMessage>>;

// A repeated message field, seen through without copying it.
class RepeatedFieldRef {
 public:
  template <class T>
  explicit RepeatedFieldRef(const std::vector<std::unique_ptr<T>>& list)
      : list_(&list), type_(&typeid(T)), size_(&SizeOf<T>), at_(&AtOf<T>) {}

  std::size_t Size() const { return size_(list_); }
  const ProtoMessage* At(std::size_t index) const { return at_(list_, index); }

  // The list itself, when its elements are of type T; else none.
  template <class T>
  const std::vector<std::unique_ptr<T>>* As() const {
    if (*type_ != typeid(T)) return nullptr;
    return static_cast<const std::vector<std::unique_ptr<T>>*>(list_);
  }

 private:
  template <class T>
  static std::size_t SizeOf(const void* list) {
    return static_cast<const std::vector<std::unique_ptr<T>>*>(list)->size();
  }
  template <class T>
  static const ProtoMessage* AtOf(const void* list, std::size_t index) {
    return (*static_cast<const std::vector<std::unique_ptr<T>>*>(list))[index].get();
  }

  const void* list_;
  const std::type_info* type_;
  std::size_t (*size_)(const void*);
  const ProtoMessage* (*at_)(const void*, std::size_t);
};

using ProtoFieldRef = std::variant<std::monostate, std::int32_t, std::uint32_t, const ByteBuffer*,
                                   const ProtoMessage*, RepeatedFieldRef>;

class ProtoFieldAccessor {
 public:
  virtual ~ProtoFieldAccessor() = default;

  // Stores `value` in field `fieldNumber` of `target`. False, with `target` unchanged, when
  // `target` is none or not of this accessor's type, the field number is not one this accessor
  // writes, or the value does not fit the field. A value that was not stored is freed.
  virtual bool SetValue(ProtoMessage* target, ProtoValue value, std::int32_t fieldNumber) const = 0;

  // Field `fieldNumber` of `target`; none when `target` is none or not of this accessor's type,
  // the field number is not one this accessor reads, or the field is absent.
  virtual ProtoFieldRef GetValue(const ProtoMessage* target, std::int32_t fieldNumber) const = 0;
};

// Helpers for the accessors.

// The integer in `value` as its 64 bits; none when `value` holds no integer.
std::optional<std::uint64_t> UnboxInteger(const ProtoValue& value);

template <class Field>
bool SetInteger(Field& field, const ProtoValue& value) {
  std::optional<std::uint64_t> bits = UnboxInteger(value);
  if (!bits) return false;
  field = static_cast<Field>(*bits);
  return true;
}

// A byte field takes a buffer, or none to become absent.
bool SetBytes(std::optional<ByteBuffer>& field, ProtoValue& value);

// The message in `value` when it is a T: an engaged none for none, nothing for anything else.
template <class T>
std::optional<std::unique_ptr<T>> UnboxMessage(ProtoValue& value) {
  if (std::holds_alternative<std::monostate>(value)) return std::unique_ptr<T>();
  auto* message = std::get_if<std::unique_ptr<ProtoMessage>>(&value);
  if (message == nullptr) return std::nullopt;
  if (*message == nullptr) return std::unique_ptr<T>();
  T* typed = ProtoCast<T>(message->get());
  if (typed == nullptr) return std::nullopt;
  message->release();
  return std::unique_ptr<T>(typed);
}

// A repeated field takes one message of its element type per call, appended; none is refused.
template <class T>
bool AppendMessage(std::vector<std::unique_ptr<T>>& list, ProtoValue& value) {
  std::optional<std::unique_ptr<T>> element = UnboxMessage<T>(value);
  if (!element || *element == nullptr) return false;
  list.push_back(std::move(*element));
  return true;
}

}  // namespace quill
