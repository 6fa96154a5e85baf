/*
 * Copies a command into a second pooled record, reporting a wrong argument both in the log and in
 * the result.
 */
#include "pools/OneCmdPool.h"

#include "pools/ProtoFactory.h"

namespace quill {

ProtoCopyResult OneCmdPool::DeepCopy(const ProtoMessage* data) {
  const auto* source = ProtoCast<battle::one_cmd>(data);
  if (source == nullptr) {
    std::string message = "OneCmdPool.DeepCopy: argument \"data\" is not a one_cmd";
    platform::LogError(message);
    return {nullptr, ProtoError::InvalidArgument, std::move(message)};
  }
  std::unique_ptr<battle::one_cmd> copy = ProtoFactory::Get<battle::one_cmd>();
  if (copy == nullptr) copy = GetTyped();
  copy->cmd_id = source->cmd_id;
  copy->UID = source->UID;
  // The copy gets a buffer of its own, so either record can be recycled without touching the
  // other's bytes.
  if (source->cmd_data) copy->cmd_data = StreamBufferPool::DeepCopy(*source->cmd_data);
  return {std::move(copy), ProtoError::None, {}};
}

}  // namespace quill
