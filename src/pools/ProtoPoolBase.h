#pragma once
// The pool of one message type T. Idle records are reused oldest first; at most POOL_SIZE_LIMIT
// stay idle, and a record recycled into a full pool is still cleared, children included, and then
// freed.
//
// A subclass says how T hands back its children (RecycleChildren) and resets its own fields
// (ClearNetData), and may provide DeepCopy.
//
// Threads: any thread may get and recycle. Each thread keeps idle records of this pool in a cache
// of its own, which it takes from and hands back to without a lock; only whole batches pass
// between a thread and the pool's shared queue, under this pool's own lock, so pools of different
// types never contend (see IdleStore, which also keeps the order and the limit exact on one
// thread). Handing back children and clearing run on the caller's thread: they touch only the
// record being recycled, which its caller owns.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "extras/IdleStore.h"
#include "platform/Log.h"
#include "platform/TypeName.h"
#include "pools/IProtoPool.h"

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
class ProtoPoolBase : public IProtoPool, public PooledTypeTag {
 public:
  static constexpr std::int32_t POOL_SIZE_LIMIT = 1000;

  ProtoPoolBase() : ProtoPoolBase(std::type_identity<ProtoPoolBase>()) {}

  std::unique_ptr<ProtoMessage> Get() final { return GetTyped(); }

  // Get, typed.
  [[gnu::always_inline]] std::unique_ptr<T> GetTyped() {
    T* idle = nullptr;
    if (pool.Take(idle)) [[likely]] return std::unique_ptr<T>(idle);
    return MakeNew();
  }

  // A record that is not a T is freed untouched.
  void Recycle(std::unique_ptr<ProtoMessage> data) final {
    T* typed = ProtoCast<T>(data.get());
    if (typed == nullptr) return;
    data.release();
    Recycler()(*this, typed);
  }

  // Recycle of `pool`, known to be a `Pool` (see the constructor below), for `record`, a T that it
  // now owns. Called through the type tag, or directly where the pool's class is expected (see
  // ProtoFactory::RecycleChild), which lets a whole tree's walk inline into one routine.
  template <class Pool>
  [[gnu::always_inline]] static void RecycleKnownAs(IProtoPool& pool, ProtoMessage* record) {
    static_cast<Pool&>(pool).template RecycleOwnedAs<Pool>(static_cast<T*>(record));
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

  // Frees the idle records: the shared ones and the calling thread's at once, other threads' when
  // they next use the pool.
  void Dispose() override { pool.Clear(); }

  // Idle records over the shared queue and every thread's cache.
  std::size_t IdleCount() const { return pool.IdleCount(); }

 protected:
  // For a final subclass whose hooks are defined in its header, constructed with its own class as
  // `Pool`: its records are then recycled with the hooks called directly (and inlined) instead of
  // through a virtual call each. REQUIRES: the object being constructed is a `Pool`.
  template <class Pool>
  explicit ProtoPoolBase(std::type_identity<Pool>)
      : PooledTypeTag(typeid(T), &RecycleKnownAs<Pool>), pool(POOL_SIZE_LIMIT) {
    static_assert(std::is_same_v<Pool, ProtoPoolBase> ||
                  (std::is_final_v<Pool> && std::is_base_of_v<ProtoPoolBase, Pool>));
  }

  // Hands every child record and byte buffer of `data` back to its pool.
  virtual void RecycleChildren(T& data) = 0;
  // Resets every field of `data`, keeping the capacity of its lists.
  virtual void ClearNetData(T& data) = 0;

 private:
  // Out of line: the pool is empty only until it has warmed up.
  [[gnu::noinline]] static std::unique_ptr<T> MakeNew() { return std::make_unique<T>(); }

  // The walk for one record: its children first, then the record itself, cleared after them and
  // kept while the pool has room (freed otherwise).
  // Flattened: the destructors of the emptied child pointers and lists are then seen to do
  // nothing, instead of costing a call each.
  // `Pool` is the pool's own final class when it is known (which names ProtoPoolBase a friend),
  // so that its hooks are called directly; ProtoPoolBase itself otherwise. REQUIRES: this thread
  // owns `data`.
  template <class Pool>
  [[gnu::flatten]] void RecycleOwnedAs(T* data) {
    if constexpr (std::is_same_v<Pool, ProtoPoolBase>) {
      RecycleChildren(*data);
    } else {
      static_cast<Pool&>(*this).Pool::RecycleChildren(*data);
    }
    Clear<Pool>(*data);
    try {
      if (pool.Keep(data)) return;
    } catch (const std::bad_alloc&) {  // no memory for this thread's cache: the record is freed
    }
    delete data;
  }

  template <class Pool = ProtoPoolBase>
  void Clear(T& data) {
    if constexpr (std::is_same_v<Pool, ProtoPoolBase>) {
      ClearNetData(data);
    } else {
      static_cast<Pool&>(*this).Pool::ClearNetData(data);
    }
    // Unknown fields belong to the message that was decoded into this record, never to the next.
    data.unknownFields.clear();
  }

  IdleStore<T*> pool;  // owns its idle records
};

}  // namespace quill
