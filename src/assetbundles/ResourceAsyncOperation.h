#pragma once
// Base of every asynchronous operation of the content system: advanced once per frame by its owner,
// polled for IsDone and Progress, released with Dispose.
//
// A routine waits for one by naming it: `co_await *operation;` (or the pointer) stays suspended
// while IsDone() is false. Waiting never calls Update; only the owner advances the operation.
// Main thread only.
//
// Every operation holds a lease: it is alive from creation (or from being taken out of its pool)
// until it is released. A released operation is inert: scripts see it as null (IsNull), and a
// second release is ignored with a log line, so one object is never handed to two later callers.
#include <memory>

#include "platform/Ref.h"
namespace quill {

class ResourceAsyncOperation {
 public:
  virtual ~ResourceAsyncOperation() = default;

  virtual void Update() = 0;
  virtual bool IsDone() const = 0;
  // A fraction from 0 to 1.
  virtual float Progress() const = 0;
  virtual void Dispose() {}

  bool isDone() const { return IsDone(); }
  float progress() const { return Progress(); }

  // The iterator protocol of step-wise waits: "keep waiting" exactly while not done. Taking a step
  // never changes the operation.
  bool MoveNext() const { return !IsDone(); }
  const void* Current() const { return nullptr; }
  void Reset() {}

  // The lease (the null test of scripts and of Ref<T>).
  bool IsAlive() const { return lease_ != nullptr; }
  std::weak_ptr<platform::LifeToken> LifeHandle() const { return lease_; }

 protected:
  // Ends the lease; false (and nothing changes) when it had already ended.
  bool EndLease() {
    if (!lease_) return false;
    lease_.reset();
    return true;
  }
  // A pooled operation handed out again starts a new lease; handles to the old one stay null.
  void RenewLease() { lease_ = std::make_shared<platform::LifeToken>(); }

 private:
  template <class T>
  friend class OperationPool;
  std::shared_ptr<platform::LifeToken> lease_ = std::make_shared<platform::LifeToken>();
  bool pooled_ = false;
};

}  // namespace quill
