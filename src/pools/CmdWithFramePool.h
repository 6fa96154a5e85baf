#pragma once
// The pool of battle::ntf_battle_frame_data::cmd_with_frame; its command goes back through
// ProtoFactory.
#include "pools/BattleMessages.h"
#include "pools/OneCmdPool.h"
#include "pools/ProtoFactory.h"
#include "pools/ProtoPoolBase.h"

namespace quill {

class CmdWithFramePool final : public ProtoPoolBase<battle::ntf_battle_frame_data::cmd_with_frame> {
 public:
  CmdWithFramePool() : ProtoPoolBase(std::type_identity<CmdWithFramePool>()) {}

 protected:
  friend ProtoPoolBase;  // calls the hooks directly
  // The hooks are defined here so that recycling a tree can inline them (see ProtoPoolBase).
  void RecycleChildren(battle::ntf_battle_frame_data::cmd_with_frame& data) override {
    if (data.cmd) ProtoFactory::RecycleChild<OneCmdPool>(std::move(data.cmd));
  }
  void ClearNetData(battle::ntf_battle_frame_data::cmd_with_frame& data) override {
    data.cmd.reset();
    data.server_frame = 0;
  }
};

}  // namespace quill
