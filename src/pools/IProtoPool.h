#pragma once
// A pool of message records of one type, used through ProtoFactory without knowing the type.
//
// Ownership: Get hands a record to the caller; Recycle takes it back (the caller must not use it
// afterwards). A record handed to a pool that cannot keep it is freed.
// Threads: every operation may be called from any thread at the same time (see ProtoPoolBase).
#include <memory>
#include <string>

#include "pools/ProtoMessage.h"

namespace quill {

enum class ProtoError { None, NotImplemented, InvalidArgument };

// The outcome of a deep copy: the copy, or an error with a message that names what was wrong.
struct ProtoCopyResult {
  std::unique_ptr<ProtoMessage> copy;  // none on error, and for a copy of none
  ProtoError error = ProtoError::None;
  std::string message;

  bool Ok() const { return error == ProtoError::None; }
};

class IProtoPool {
 public:
  virtual ~IProtoPool() = default;

  // A record ready to fill: an idle one, else a new one.
  virtual std::unique_ptr<ProtoMessage> Get() = 0;
  // Takes a record back together with its children and byte buffers.
  virtual void Recycle(std::unique_ptr<ProtoMessage> data) = 0;
  // Resets the record's fields; anything not of the pool's type is left alone.
  virtual void ClearData(ProtoMessage* data) = 0;
  // A new pooled record equal to `data`, or an error.
  virtual ProtoCopyResult DeepCopy(const ProtoMessage* data) = 0;
  // Frees every idle record.
  virtual void Dispose() = 0;
};

}  // namespace quill
