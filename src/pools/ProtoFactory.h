#pragma once
// The process-wide registry from message type to pool, through which records are obtained,
// recycled and copied without knowing their pool. The first registration for a type wins.
//
// Threads: Get, Recycle and DeepCopy may be called from any thread at the same time; they take no
// lock of their own (only the pool's). The registry itself is set up before those calls start and
// torn down after they end: AddProtoPool, RemoveProtoPool, ClearProtoPool and Dispose must not
// overlap any other call on another thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "pools/IProtoPool.h"
#include "pools/ProtoPoolBase.h"

namespace quill {

// A counter on a cache line of its own: every lookup of every thread reads it.
struct alignas(64) RegistryGeneration {
  std::atomic<std::uint64_t> value{0};
};

class ProtoFactory {
 public:
  ProtoFactory() = delete;

  // False (and nothing changes) when the type already has a pool or `protoPool` is none.
  static bool AddProtoPool(const std::type_info& protoType, std::shared_ptr<IProtoPool> protoPool);
  static void RemoveProtoPool(const std::type_info& protoType);
  static void ClearProtoPool();
  static void Dispose();

  // A record from the type's pool; none when the type has no pool.
  static std::unique_ptr<ProtoMessage> Get(const std::type_info& protoType);

  // Get for T, typed; none also when the pool registered for T hands out something else.
  template <class T>
  static std::unique_ptr<T> Get() {
    // The usual case, kept inline: T's pool is a ProtoPoolBase<T>, which hands out T's only.
    if (ProtoPoolBase<T>* pool = FindTyped<T>().pool) return pool->GetTyped();
    return GetChecked<T>();
  }

  // Hands the record to the pool of its exact type; without one the record is freed.
  static void Recycle(std::unique_ptr<ProtoMessage> protoData) {
    if (protoData == nullptr) return;
    const std::type_info& type = typeid(*protoData);
    // The usual case, kept inline: the record is exactly what its ProtoPoolBase pool keeps.
    const Registration* registration = FindByAddress(type);
    if (registration != nullptr && registration->pooledType == &type) {
      registration->recycleTyped(*registration->pool, protoData.release());
      return;
    }
    if (IProtoPool* pool = Find(type)) pool->Recycle(std::move(protoData));
  }

  // Recycle for a record whose type is known here. For a final T the record is exactly a T, so
  // the pool is found by T alone and, when it is a ProtoPoolBase<T>, called directly.
  template <class T>
    requires(std::is_base_of_v<ProtoMessage, T> && !std::is_same_v<T, ProtoMessage>)
  [[gnu::always_inline]] static void Recycle(std::unique_ptr<T> protoData) {
    if constexpr (std::is_final_v<T>) {
      if (protoData == nullptr) return;
      const Lookup<T>& lookup = FindTyped<T>();
      if (lookup.pool != nullptr) {
        lookup.recycle(*lookup.pool, protoData.release());
        return;
      }
    }
    RecycleUntyped(std::move(protoData));
  }

  // Recycle for a child record, in a pool's RecycleChildren, whose type's pool is usually a `Pool`
  // (a ProtoPoolBase<T> made with its own class): that pool's walk is then called directly, so
  // that recycling a whole tree inlines into one routine. Any other pool is reached as Recycle
  // reaches it.
  template <class Pool, class T>
    requires(std::is_final_v<T> && std::is_base_of_v<ProtoPoolBase<T>, Pool>)
  [[gnu::always_inline]] static void RecycleChild(std::unique_ptr<T> protoData) {
    if (protoData == nullptr) return;
    const Lookup<T>& lookup = FindTyped<T>();
    if (lookup.recycle == &ProtoPoolBase<T>::template RecycleKnownAs<Pool>) {
      ProtoPoolBase<T>::template RecycleKnownAs<Pool>(*lookup.pool, protoData.release());
      return;
    }
    RecycleUntyped(std::move(protoData));
  }

  // RecycleChild for every record of `children`, in order, with one look-up.
  template <class Pool, class T>
    requires(std::is_final_v<T> && std::is_base_of_v<ProtoPoolBase<T>, Pool>)
  [[gnu::always_inline]] static void RecycleEach(std::vector<std::unique_ptr<T>>& children) {
    const Lookup<T>& lookup = FindTyped<T>();
    if (lookup.recycle == &ProtoPoolBase<T>::template RecycleKnownAs<Pool>) {
      IProtoPool& pool = *lookup.pool;
      for (std::unique_ptr<T>& child : children) {
        if (child != nullptr) ProtoPoolBase<T>::template RecycleKnownAs<Pool>(pool, child.release());
      }
      return;
    }
    for (std::unique_ptr<T>& child : children) RecycleUntyped(std::move(child));
  }

  // A copy made by the pool of the record's type; none (and no error) for none or a type without
  // a pool.
  static ProtoCopyResult DeepCopy(const ProtoMessage* protoData);

 private:
  // On cache lines of their own: every Get and Recycle of every thread reads them, and a
  // neighbour written by some thread would make each of those reads a miss.
  struct alignas(64) Registration {
    const std::type_info* type;
    std::shared_ptr<IProtoPool> pool;
    // For a pool derived from ProtoPoolBase: its record type, and its Recycle for a record known
    // to be of that type. None for any other pool.
    const std::type_info* pooledType;
    PooledTypeTag::RecycleTyped* recycleTyped;
  };

  // Within one binary a type has one identity object, so comparing addresses finds it; FindByName
  // covers a type whose identity was duplicated across shared libraries.
  static const Registration* FindByAddress(const std::type_info& protoType) noexcept {
    for (const Registration& registration : registry_) {
      if (registration.type == &protoType) return &registration;
    }
    return nullptr;
  }
  static const Registration* FindByName(const std::type_info& protoType) noexcept;

  // T's pool when it is a ProtoPoolBase<T> (found by address), remembered by each thread until
  // the registry next changes: a decoder and a recycled tree look up the same few types for every
  // record. Both none otherwise.
  template <class T>
  struct Lookup {
    std::uint64_t generation = ~std::uint64_t{0};
    ProtoPoolBase<T>* pool = nullptr;
    PooledTypeTag::RecycleTyped* recycle = nullptr;  // the pool's Recycle for a T
  };
  template <class T>
  static inline constinit thread_local Lookup<T> lookup_{};

  template <class T>
  [[gnu::always_inline]] static const Lookup<T>& FindTyped() noexcept {
    Lookup<T>& lookup = lookup_<T>;
    const std::uint64_t generation = generation_.value.load(std::memory_order_relaxed);
    if (lookup.generation != generation) [[unlikely]] Remember(lookup, generation);
    return lookup;
  }

  template <class T>
  [[gnu::noinline]] static void Remember(Lookup<T>& lookup, std::uint64_t generation) noexcept {
    const Registration* registration = FindByAddress(typeid(T));
    const bool typed = registration != nullptr && registration->pooledType == &typeid(T);
    lookup.pool = typed ? static_cast<ProtoPoolBase<T>*>(registration->pool.get()) : nullptr;
    lookup.recycle = typed ? registration->recycleTyped : nullptr;
    lookup.generation = generation;
  }

  // Advanced by every change of the registry (which never overlaps a lookup).
  static inline constinit RegistryGeneration generation_{};

  static IProtoPool* Find(const std::type_info& protoType) noexcept {
    const Registration* registration = FindByAddress(protoType);
    if (registration == nullptr) registration = FindByName(protoType);
    return registration != nullptr ? registration->pool.get() : nullptr;
  }

  // The general paths, kept out of line so that the inline fast paths stay small.
  [[gnu::noinline]] static void RecycleUntyped(std::unique_ptr<ProtoMessage> protoData) {
    Recycle(std::move(protoData));
  }

  template <class T>
  [[gnu::noinline]] static std::unique_ptr<T> GetChecked() {
    std::unique_ptr<ProtoMessage> message = Get(typeid(T));
    T* typed = ProtoCast<T>(message.get());
    if (typed == nullptr) return nullptr;
    message.release();
    return std::unique_ptr<T>(typed);
  }

  // A handful of types at most: a linear search beats hashing the types' names. Constant-
  // initialised, so it is usable at any time of the program's start.
  static inline constinit std::vector<Registration> registry_;
};

}  // namespace quill
