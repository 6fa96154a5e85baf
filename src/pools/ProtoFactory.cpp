#include "pools/ProtoFactory.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quill {
namespace {

struct Registration {
  std::type_index type;
  std::shared_ptr<IProtoPool> pool;
};

// A handful of types at most: a linear search over type identities beats hashing type names.
std::vector<Registration>& Registry() {
  static std::vector<Registration> registry;
  return registry;
}

}  // namespace

bool ProtoFactory::AddProtoPool(std::type_index protoType, std::shared_ptr<IProtoPool> protoPool) {
  if (protoPool == nullptr || Find(protoType) != nullptr) return false;
  Registry().push_back({protoType, std::move(protoPool)});
  return true;
}

void ProtoFactory::RemoveProtoPool(std::type_index protoType) {
  std::erase_if(Registry(), [&](const Registration& r) { return r.type == protoType; });
}

void ProtoFactory::ClearProtoPool() { Registry().clear(); }

void ProtoFactory::Dispose() { ClearProtoPool(); }

std::unique_ptr<ProtoMessage> ProtoFactory::Get(std::type_index protoType) {
  IProtoPool* pool = Find(protoType);
  return pool != nullptr ? pool->Get() : nullptr;
}

void ProtoFactory::Recycle(std::unique_ptr<ProtoMessage> protoData) {
  if (protoData == nullptr) return;
  const ProtoMessage& message = *protoData;
  if (IProtoPool* pool = Find(typeid(message))) pool->Recycle(std::move(protoData));
}

ProtoCopyResult ProtoFactory::DeepCopy(const ProtoMessage* protoData) {
  if (protoData == nullptr) return {};
  IProtoPool* pool = Find(typeid(*protoData));
  return pool != nullptr ? pool->DeepCopy(protoData) : ProtoCopyResult{};
}

IProtoPool* ProtoFactory::Find(std::type_index protoType) {
  for (const Registration& registration : Registry()) {
    if (registration.type == protoType) return registration.pool.get();
  }
  return nullptr;
}

}  // namespace quill
