#pragma once
// The pool of battle::one_cmd. Its byte buffer goes back to StreamBufferPool on recycling; it is
// the one pool that can copy its records.
#include "pools/BattleMessages.h"
#include "pools/ProtoPoolBase.h"

namespace quill {

class OneCmdPool final : public ProtoPoolBase<battle::one_cmd> {
 public:
  // A new one_cmd (from ProtoFactory, or from this pool when the factory has none for the type)
  // with the same cmd_id and UID and its own copy of cmd_data. Anything that is not a one_cmd,
  // none included, is an InvalidArgument error naming "data".
  ProtoCopyResult DeepCopy(const ProtoMessage* data) override;

 protected:
  void RecycleChildren(battle::one_cmd& data) override;
  void ClearNetData(battle::one_cmd& data) override;
};

}  // namespace quill
