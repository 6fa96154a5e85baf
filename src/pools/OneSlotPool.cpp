/*
 * Hands each entry of a slot back to ProtoFactory, then, as a separate step, empties the list and
 * resets the number.
 */
#include "pools/OneSlotPool.h"

#include "pools/ProtoFactory.h"

namespace quill {

void OneSlotPool::RecycleChildren(battle::ntf_battle_frame_data::one_slot& data) {
  for (auto& cmd : data.cmd_list) ProtoFactory::Recycle(std::move(cmd));
}

void OneSlotPool::ClearNetData(battle::ntf_battle_frame_data::one_slot& data) {
  data.cmd_list.clear();
  data.slot = 0;
}

}  // namespace quill
