#pragma once
// The process-wide registry from message type to pool, through which records are obtained,
// recycled and copied without knowing their pool. The first registration for a type wins.
//
// Threads: Get, Recycle and DeepCopy may be called from any thread at the same time; they take no
// lock of their own (only the pool's). The registry itself is set up before those calls start and
// torn down after they end: AddProtoPool, RemoveProtoPool, ClearProtoPool and Dispose must not
// overlap any other call on another thread.
#include <memory>
#include <typeinfo>

#include "pools/IProtoPool.h"

namespace quill {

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
    std::unique_ptr<ProtoMessage> message = Get(typeid(T));
    T* typed = ProtoCast<T>(message.get());
    if (typed == nullptr) return nullptr;
    message.release();
    return std::unique_ptr<T>(typed);
  }

  // Hands the record to the pool of its exact type; without one the record is freed.
  static void Recycle(std::unique_ptr<ProtoMessage> protoData);

  // A copy made by the pool of the record's type; none (and no error) for none or a type without
  // a pool.
  static ProtoCopyResult DeepCopy(const ProtoMessage* protoData);

 private:
  static IProtoPool* Find(const std::type_info& protoType);
};

}  // namespace quill
