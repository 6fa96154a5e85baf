/*
 * Changes the list of registered pools and serves the calls that start from a run-time type. Each
 * change advances the generation counter, so a thread's remembered typed look-up is renewed at its
 * next use.
 */
#include "pools/ProtoFactory.h"

#include <algorithm>
#include <utility>

namespace quill {

bool ProtoFactory::AddProtoPool(const std::type_info& protoType, std::shared_ptr<IProtoPool> protoPool) {
  if (protoPool == nullptr || Find(protoType) != nullptr) return false;
  // A pool not derived from ProtoPoolBase gets null for both, so Recycle reaches it through its
  // virtual call.
  const auto* typed = dynamic_cast<const PooledTypeTag*>(protoPool.get());
  const std::type_info* pooledType = typed != nullptr ? &typed->PooledType() : nullptr;
  PooledTypeTag::RecycleTyped* recycleTyped = typed != nullptr ? typed->Recycler() : nullptr;
  registry_.push_back({&protoType, std::move(protoPool), pooledType, recycleTyped});
  generation_.value.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void ProtoFactory::RemoveProtoPool(const std::type_info& protoType) {
  std::erase_if(registry_, [&](const Registration& r) { return *r.type == protoType; });
  // Without this a thread could go on using its remembered raw pointer to a pool just released.
  generation_.value.fetch_add(1, std::memory_order_relaxed);
}

void ProtoFactory::ClearProtoPool() {
  registry_.clear();
  generation_.value.fetch_add(1, std::memory_order_relaxed);
}

void ProtoFactory::Dispose() { ClearProtoPool(); }

std::unique_ptr<ProtoMessage> ProtoFactory::Get(const std::type_info& protoType) {
  IProtoPool* pool = Find(protoType);
  return pool != nullptr ? pool->Get() : nullptr;
}

ProtoCopyResult ProtoFactory::DeepCopy(const ProtoMessage* protoData) {
  if (protoData == nullptr) return {};
  // The dynamic type picks the pool, hence the null check first.
  IProtoPool* pool = Find(typeid(*protoData));
  return pool != nullptr ? pool->DeepCopy(protoData) : ProtoCopyResult{};
}

const ProtoFactory::Registration* ProtoFactory::FindByName(
    const std::type_info& protoType) noexcept {
  for (const Registration& registration : registry_) {
    if (*registration.type == protoType) return &registration;
  }
  return nullptr;
}

}  // namespace quill
