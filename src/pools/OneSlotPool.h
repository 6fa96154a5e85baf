#pragma once
// The pool of battle::ntf_battle_frame_data::one_slot; its commands go back through ProtoFactory.
#include "pools/BattleMessages.h"
#include "pools/ProtoPoolBase.h"

namespace quill {

class OneSlotPool final : public ProtoPoolBase<battle::ntf_battle_frame_data::one_slot> {
 protected:
  void RecycleChildren(battle::ntf_battle_frame_data::one_slot& data) override;
  void ClearNetData(battle::ntf_battle_frame_data::one_slot& data) override;
};

}  // namespace quill
