#pragma once
// The pool of battle::ntf_battle_frame_data::cmd_with_frame; its command goes back through
// ProtoFactory.
#include "pools/BattleMessages.h"
#include "pools/ProtoPoolBase.h"

namespace quill {

class CmdWithFramePool final : public ProtoPoolBase<battle::ntf_battle_frame_data::cmd_with_frame> {
 protected:
  void RecycleChildren(battle::ntf_battle_frame_data::cmd_with_frame& data) override;
  void ClearNetData(battle::ntf_battle_frame_data::cmd_with_frame& data) override;
};

}  // namespace quill
