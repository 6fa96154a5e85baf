#pragma once
// The pool rule of the content system's operations: Get reuses the object released longest ago,
// or creates one numbered with the next sequence number (1 for the first); Recycle puts one back.
// Pooled objects are never destroyed, so the pool only grows. T's constructor takes the number
// and may be private if T befriends OperationPool<T>. Main thread only.
//
// T derives from ResourceAsyncOperation: Get starts a new lease, Recycle ends it. An object already
// in the pool is not put in twice (the second Recycle is logged and ignored).
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "assetbundles/ResourceAsyncOperation.h"
#include "platform/Log.h"
#include "platform/TypeName.h"

namespace quill {

template <class T>
class OperationPool {
 public:
  T* Get() {
    if (!idle_.empty()) {
      T* reused = idle_.front();
      idle_.pop_front();
      reused->pooled_ = false;
      reused->RenewLease();
      return reused;
    }
    ++sequence_;
    every_.push_back(std::unique_ptr<T>(new T(sequence_)));
    return every_.back().get();
  }
  void Recycle(T* object) {
    if (object == nullptr) return;
    if (object->pooled_) {
      platform::LogWarning(platform::SimpleTypeName(typeid(T)) + " " + std::to_string(object->Sequence()) +
                           " is already back in its pool; the second release is ignored");
      return;
    }
    object->pooled_ = true;
    object->EndLease();
    idle_.push_back(object);
  }
  // Objects ever created: the last sequence number handed out.
  int32_t Created() const { return sequence_; }
  size_t Idle() const { return idle_.size(); }

 private:
  std::deque<T*> idle_;
  int32_t sequence_ = 0;
  std::vector<std::unique_ptr<T>> every_;
};

}  // namespace quill
