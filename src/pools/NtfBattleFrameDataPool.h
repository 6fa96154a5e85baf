#pragma once
// The pool of battle::ntf_battle_frame_data; its slots go back through ProtoFactory, and with them
// the whole tree below.
#include "pools/BattleMessages.h"
#include "pools/ProtoPoolBase.h"

namespace quill {

class NtfBattleFrameDataPool final : public ProtoPoolBase<battle::ntf_battle_frame_data> {
 protected:
  void RecycleChildren(battle::ntf_battle_frame_data& data) override;
  void ClearNetData(battle::ntf_battle_frame_data& data) override;
};

}  // namespace quill
