#pragma once
// The pool of battle::one_cmd. Its byte buffer goes back to StreamBufferPool on recycling; it is
// the one pool that can copy its records.
#include "pools/BattleMessages.h"
#include "pools/ProtoPoolBase.h"
#include "extras/StreamBufferPool.h"

namespace quill {

class OneCmdPool final : public ProtoPoolBase<battle::one_cmd> {
 public:
  OneCmdPool() : ProtoPoolBase(std::type_identity<OneCmdPool>()) {}

  // A new one_cmd (from ProtoFactory, or from this pool when the factory has none for the type)
  // with the same cmd_id and UID and its own copy of cmd_data. Anything that is not a one_cmd,
  // none included, is an InvalidArgument error naming "data".
  ProtoCopyResult DeepCopy(const ProtoMessage* data) override;

 protected:
  friend ProtoPoolBase;  // calls the hooks directly
  // The hooks are defined here so that recycling a tree can inline them (see ProtoPoolBase).
  void RecycleChildren(battle::one_cmd& data) override {
    if (data.cmd_data) StreamBufferPool::RecycleBuffer(std::move(*data.cmd_data));
  }
  void ClearNetData(battle::one_cmd& data) override {
    data.cmd_data.reset();
    data.cmd_id = 0;
    data.UID = 0;
  }
};

}  // namespace quill
