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
// caller's thread: they touch only the record being recycled, which its caller owns. A tree
// recycled in one call enters each of its pools in one locked section (see RecycleBatch).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "extras/SpinLock.h"
#include "platform/Log.h"
#include "platform/TypeName.h"
#include "pools/IProtoPool.h"
#include "pools/IdleQueue.h"
#include "pools/RecycleBatch.h"

namespace quill {

template <class T>
class ProtoPoolBase;

// Marks a pool derived from ProtoPoolBase<T> and names T, so that ProtoFactory can reach the
// typed pool without a virtual call and a type check per record.
class PooledTypeTag {
 public:
  // Recycle of `pool` for `record`. REQUIRES: `pool` is the tagged pool and `record` a T.
  using RecycleTyped = void(IProtoPool& pool, ProtoMessage* record);

  const std::type_info& PooledType() const noexcept { return *pooledType_; }
  RecycleTyped* Recycler() const noexcept { return recycle_; }

 private:
  template <class T>
  friend class ProtoPoolBase;
  PooledTypeTag(const std::type_info& pooledType, RecycleTyped* recycle) noexcept
      : pooledType_(&pooledType), recycle_(recycle) {}

  const std::type_info* pooledType_;
  RecycleTyped* recycle_;
};

template <class T>
class ProtoPoolBase : public IProtoPool, public PooledTypeTag, private RecycleTarget {
 public:
  static constexpr std::int32_t POOL_SIZE_LIMIT = 1000;

  ProtoPoolBase() noexcept : ProtoPoolBase(std::type_identity<ProtoPoolBase>()) {}

  std::unique_ptr<ProtoMessage> Get() final { return GetTyped(); }

  // Get, typed.
  std::unique_ptr<T> GetTyped() {
    {
      std::lock_guard lock(mutex);
      if (std::unique_ptr<T> idle = pool.Pop()) return idle;
    }
    return MakeNew();
  }

  // A record that is not a T is freed untouched. The records of a tree recycled from here enter
  // their pools when this call ends (see RecycleBatch).
  void Recycle(std::unique_ptr<ProtoMessage> data) final {
    T* typed = ProtoCast<T>(data.get());
    if (typed == nullptr) return;
    data.release();
    Recycler()(*this, typed);
  }

  // Out of line: not a hot path, and inlined into a caller that passes a record of another type
  // it makes the compiler warn about the field accesses on the path the type check excludes.
  [[gnu::noinline]] void ClearData(ProtoMessage* data) final {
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
  // For a final subclass whose hooks are defined in its header, constructed with its own class as
  // `Pool`: its records are then recycled with the hooks called directly (and inlined) instead of
  // through a virtual call each. REQUIRES: the object being constructed is a `Pool`.
  template <class Pool>
  explicit ProtoPoolBase(std::type_identity<Pool>) noexcept
      : PooledTypeTag(typeid(T), &RecycleKnownAs<Pool>), RecycleTarget(&PushIdleTo) {
    static_assert(std::is_same_v<Pool, ProtoPoolBase> ||
                  (std::is_final_v<Pool> && std::is_base_of_v<ProtoPoolBase, Pool>));
  }

  // Hands every child record and byte buffer of `data` back to its pool.
  virtual void RecycleChildren(T& data) = 0;
  // Resets every field of `data`, keeping the capacity of its lists.
  virtual void ClearNetData(T& data) = 0;

 private:
  static constexpr std::size_t kInitialRoom = 32;

  // Out of line: the pool is empty only until it has warmed up.
  [[gnu::noinline]] static std::unique_ptr<T> MakeNew() { return std::make_unique<T>(); }

  // `Pool` is the pool's own final class when it is known, which lets the compiler call its hooks
  // directly; ProtoPoolBase itself otherwise.
  template <class Pool>
  static void RecycleKnownAs(IProtoPool& pool, ProtoMessage* record) {
    static_cast<Pool&>(pool).template RecycleOwnedAs<Pool>(
        std::unique_ptr<T>(static_cast<T*>(record)));
  }

  template <class Pool>
  void RecycleOwnedAs(std::unique_ptr<T> data) {
    if (RecycleBatch* batch = RecycleBatch::Current()) {
      RecycleInto<Pool>(*batch, std::move(data));
    } else {
      RecycleOutermost<Pool>(std::move(data));
    }
  }

  // The walk for one record: its children first, then the record itself, cleared after them and
  // staged for this pool.
  template <class Pool>
  void RecycleInto(RecycleBatch& batch, std::unique_ptr<T> data) {
    ProtoPoolBase& hooks = static_cast<Pool&>(*this);
    hooks.RecycleChildren(*data);
    Clear<Pool>(*data);
    batch.Stage(*this, data.release());
  }

  // Kept out of line so that the batch's staging room is only on the stack of the outermost call.
  template <class Pool>
  [[gnu::noinline]] void RecycleOutermost(std::unique_ptr<T> data) {
    RecycleBatch batch;
    RecycleInto<Pool>(batch, std::move(data));
  }

  static void PushIdleTo(RecycleTarget& self, ProtoMessage* const* records,
                         std::size_t count) noexcept {
    static_cast<ProtoPoolBase&>(self).PushIdle(records, count);
  }

  void PushIdle(ProtoMessage* const* records, std::size_t count) noexcept {
    std::size_t kept = 0;
    {
      std::lock_guard lock(mutex);
      const std::size_t limit = static_cast<std::size_t>(POOL_SIZE_LIMIT);
      std::size_t room = pool.Size() < limit ? limit - pool.Size() : 0;
      // Without memory to grow the queue, the pool keeps only what it has room for already.
      if (!pool.Reserve(pool.Size() + std::min(count, room))) {
        room = std::min(room, pool.Room() - pool.Size());
      }
      kept = std::min(count, room);
      pool.PushInRoom(records, kept);
    }
    // Records that did not fit are freed after the lock is released.
    for (std::size_t i = kept; i < count; ++i) delete static_cast<T*>(records[i]);
  }

  template <class Pool = ProtoPoolBase>
  void Clear(T& data) {
    ProtoPoolBase& hooks = static_cast<Pool&>(*this);
    hooks.ClearNetData(data);
    // Unknown fields belong to the message that was decoded into this record, never to the next.
    data.unknownFields.clear();
  }

  // On a cache line of its own, so that threads using different pools do not share one.
  alignas(64) mutable SpinLock mutex;
  IdleQueue<T> pool{kInitialRoom};  // guarded by mutex
};

}  // namespace quill
