#include "pools/ProtoFactory.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quill {
namespace {

struct Registration {
  const std::type_info* type;
  std::shared_ptr<IProtoPool> pool;
};

// A handful of types at most: a linear search beats hashing the types' names. Constant-initialised,
// so it is usable at any time of the program's start.
constinit std::vector<Registration> registry;

std::vector<Registration>& Registry() { return registry; }

}  // namespace

bool ProtoFactory::AddProtoPool(const std::type_info& protoType, std::shared_ptr<IProtoPool> protoPool) {
  if (protoPool == nullptr || Find(protoType) != nullptr) return false;
  Registry().push_back({&protoType, std::move(protoPool)});
  return true;
}

void ProtoFactory::RemoveProtoPool(const std::type_info& protoType) {
  std::erase_if(Registry(), [&](const Registration& r) { return *r.type == protoType; });
}

void ProtoFactory::ClearProtoPool() { Registry().clear(); }

void ProtoFactory::Dispose() { ClearProtoPool(); }

std::unique_ptr<ProtoMessage> ProtoFactory::Get(const std::type_info& protoType) {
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

IProtoPool* ProtoFactory::Find(const std::type_info& protoType) {
  // Within one binary a type has one identity object, so comparing addresses finds it; the full
  // comparison covers a type whose identity was duplicated across shared libraries.
  for (const Registration& registration : Registry()) {
    if (registration.type == &protoType) return registration.pool.get();
  }
  for (const Registration& registration : Registry()) {
    if (*registration.type == protoType) return registration.pool.get();
  }
  return nullptr;
}

}  // namespace quill
