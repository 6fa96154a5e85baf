#pragma once
// The pool of battle::ntf_battle_frame_data::one_slot; its commands go back through ProtoFactory.
#include "pools/BattleMessages.h"
#include "pools/CmdWithFramePool.h"
#include "pools/ProtoFactory.h"
#include "pools/ProtoPoolBase.h"

namespace quill {

class OneSlotPool final : public ProtoPoolBase<battle::ntf_battle_frame_data::one_slot> {
 public:
  OneSlotPool() : ProtoPoolBase(std::type_identity<OneSlotPool>()) {}

 protected:
  friend ProtoPoolBase;  // calls the hooks directly
  // The hooks are defined here so that recycling a tree can inline them (see ProtoPoolBase).
  void RecycleChildren(battle::ntf_battle_frame_data::one_slot& data) override {
    ProtoFactory::RecycleEach<CmdWithFramePool>(data.cmd_list);
  }
  void ClearNetData(battle::ntf_battle_frame_data::one_slot& data) override {
    data.cmd_list.clear();
    data.slot = 0;
  }
};

}  // namespace quill
