#pragma once
// The pool of battle::ntf_battle_frame_data; its slots go back through ProtoFactory, and with them
// the whole tree below.
#include "pools/BattleMessages.h"
#include "pools/OneSlotPool.h"
#include "pools/ProtoFactory.h"
#include "pools/ProtoPoolBase.h"

namespace quill {

class NtfBattleFrameDataPool final : public ProtoPoolBase<battle::ntf_battle_frame_data> {
 public:
  NtfBattleFrameDataPool() : ProtoPoolBase(std::type_identity<NtfBattleFrameDataPool>()) {}

 protected:
  friend ProtoPoolBase;  // calls the hooks directly
  // The hooks are defined here so that recycling a tree can inline them (see ProtoPoolBase).
  void RecycleChildren(battle::ntf_battle_frame_data& data) override {
    ProtoFactory::RecycleEach<OneSlotPool>(data.slot_list);
  }
  void ClearNetData(battle::ntf_battle_frame_data& data) override {
    data.server_curr_frame = 0;
    data.server_from_slot = 0;
    data.server_to_slot = 0;
    data.slot_list.clear();
    data.time = 0;
    data.is_check_frame = 0;
  }
};

}  // namespace quill
