#pragma once
// The base of every protocol message record that the pools hand out. Records are plain data with
// public fields named as on the wire; they are never copied (a copy is a new pooled object, see
// ProtoFactory::DeepCopy), only moved between their pool and one owner at a time.
#include <type_traits>
#include <typeinfo>

#include "extras/StreamBufferPool.h"

namespace quill {

class ProtoMessage {
 public:
  virtual ~ProtoMessage() = default;
  ProtoMessage(const ProtoMessage&) = delete;
  ProtoMessage& operator=(const ProtoMessage&) = delete;

  // Encoded fields this record does not know, as they came off the wire, so that encoding the
  // record again passes them on. Emptied (capacity kept) whenever the record is cleared.
  ByteBuffer unknownFields;

 protected:
  ProtoMessage() = default;
};

// `message` as a T, or none when it is none or not a T. Records of exactly type T, the usual case,
// are recognised without a hierarchy walk.
template <class T>
T* ProtoCast(ProtoMessage* message) {
  static_assert(std::is_base_of_v<ProtoMessage, T>);
  if (message == nullptr) return nullptr;
  if (typeid(*message) == typeid(T)) return static_cast<T*>(message);
  if constexpr (std::is_final_v<T>) {
    return nullptr;
  } else {
    return dynamic_cast<T*>(message);
  }
}

template <class T>
const T* ProtoCast(const ProtoMessage* message) {
  return ProtoCast<T>(const_cast<ProtoMessage*>(message));
}

}  // namespace quill
