#pragma once
// The base of every protocol message record that the pools hand out. Records are plain data with
// public fields named as on the wire; they are never copied (a copy is a new pooled object, see
// ProtoFactory::DeepCopy), only moved between their pool and one owner at a time.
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

}  // namespace quill
