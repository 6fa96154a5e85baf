#pragma once
// The pool of one message type T. Idle records are reused oldest first; at most POOL_SIZE_LIMIT
// stay idle, and a record recycled into a full pool is still cleared, children included, and then
// freed.
//
// A subclass says how T hands back its children (RecycleChildren) and resets its own fields
// (ClearNetData), and may provide DeepCopy.
//
// Threads: Get, the final step of Recycle and Dispose hold this pool's own lock, so pools of
// different types never contend. Handing back children and clearing run outside the lock on the
// caller's thread: they touch only the record being recycled, which its caller owns.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "extras/SpinLock.h"
#include "platform/Log.h"
#include "platform/TypeName.h"
#include "pools/IProtoPool.h"
#include "pools/IdleQueue.h"

namespace quill {

template <class T>
class ProtoPoolBase : public IProtoPool {
 public:
  static constexpr std::int32_t POOL_SIZE_LIMIT = 1000;

  std::unique_ptr<ProtoMessage> Get() override { return GetTyped(); }

  // Get, typed.
  std::unique_ptr<T> GetTyped() {
    {
      std::lock_guard lock(mutex);
      if (std::unique_ptr<T> idle = pool.Pop()) return idle;
    }
    return std::make_unique<T>();
  }

  // A record that is not a T is freed untouched.
  void Recycle(std::unique_ptr<ProtoMessage> data) override {
    T* typed = ProtoCast<T>(data.get());
    if (typed == nullptr) return;
    std::unique_ptr<T> owned(typed);
    data.release();
    RecycleChildren(*owned);
    Clear(*owned);
    std::lock_guard lock(mutex);
    if (pool.Size() < static_cast<std::size_t>(POOL_SIZE_LIMIT)) pool.Push(std::move(owned));
    // A record that did not fit is freed after the lock is released.
  }

  void ClearData(ProtoMessage* data) final {
    if (T* typed = ProtoCast<T>(data)) Clear(*typed);
  }

  // Not provided for every type: this default reports a not-implemented error.
  ProtoCopyResult DeepCopy(const ProtoMessage* /*data*/) override {
    std::string message = platform::TypeName<T>() + " pool: DeepCopy is not implemented";
    platform::LogError(message);
    return {nullptr, ProtoError::NotImplemented, std::move(message)};
  }

  void Dispose() override {
    IdleQueue<T> dropped(kInitialRoom);
    std::lock_guard lock(mutex);
    pool.Swap(dropped);
    // The idle records are freed after the lock is released.
  }

  std::size_t IdleCount() const {
    std::lock_guard lock(mutex);
    return pool.Size();
  }

 protected:
  // Hands every child record and byte buffer of `data` back to its pool.
  virtual void RecycleChildren(T& data) = 0;
  // Resets every field of `data`, keeping the capacity of its lists.
  virtual void ClearNetData(T& data) = 0;

 private:
  static constexpr std::size_t kInitialRoom = 32;

  void Clear(T& data) {
    ClearNetData(data);
    // Unknown fields belong to the message that was decoded into this record, never to the next.
    data.unknownFields.clear();
  }

  // On a cache line of its own, so that threads using different pools do not share one.
  alignas(64) mutable SpinLock mutex;
  IdleQueue<T> pool{kInitialRoom};  // guarded by mutex
};

}  // namespace quill
