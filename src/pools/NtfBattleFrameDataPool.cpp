/*
 * Returns a frame's slots to ProtoFactory and resets its fields. Moved-from list entries stay
 * until ClearNetData empties the list, so the two steps belong together.
 */
#include "pools/NtfBattleFrameDataPool.h"

#include "pools/ProtoFactory.h"

namespace quill {

void NtfBattleFrameDataPool::RecycleChildren(battle::ntf_battle_frame_data& data) {
  for (auto& slot : data.slot_list) ProtoFactory::Recycle(std::move(slot));
}

void NtfBattleFrameDataPool::ClearNetData(battle::ntf_battle_frame_data& data) {
  data.server_curr_frame = 0;
  data.server_from_slot = 0;
  data.server_to_slot = 0;
  data.slot_list.clear();
  data.time = 0;
  data.is_check_frame = 0;
}

}  // namespace quill
