/*
 * Hands an entry's command back to ProtoFactory and resets the entry's fields, so the record can
 * be filled again.
 */
#include "pools/CmdWithFramePool.h"

#include "pools/ProtoFactory.h"

namespace quill {

void CmdWithFramePool::RecycleChildren(battle::ntf_battle_frame_data::cmd_with_frame& data) {
  if (data.cmd) ProtoFactory::Recycle(std::move(data.cmd));
}

void CmdWithFramePool::ClearNetData(battle::ntf_battle_frame_data::cmd_with_frame& data) {
  data.cmd.reset();
  data.server_frame = 0;
}

}  // namespace quill
