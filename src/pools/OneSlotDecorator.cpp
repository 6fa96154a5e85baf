/*
 * Gives access by wire number to a slot's integer and its list of frame entries; records of
 * another type and unknown numbers are refused.
 */
#include "pools/OneSlotDecorator.h"

#include "pools/BattleMessages.h"

namespace battle {

using one_slot = ntf_battle_frame_data::one_slot;
using cmd_with_frame = ntf_battle_frame_data::cmd_with_frame;

bool OneSlotDecorator::SetValue(quill::ProtoMessage* target, quill::ProtoValue value,
                                std::int32_t fieldNumber) const {
  auto* slot = quill::ProtoCast<one_slot>(target);
  if (slot == nullptr) return false;
  switch (fieldNumber) {
    case 1: return quill::SetInteger(slot->slot, value);
    // Adds one entry at a time, so a slot with three entries on the wire takes three calls, while
    // GetValue yields the list in one.
    case 3: return quill::AppendMessage(slot->cmd_list, value);
    default: return false;
  }
}

quill::ProtoFieldRef OneSlotDecorator::GetValue(const quill::ProtoMessage* target,
                                                std::int32_t fieldNumber) const {
  const auto* slot = quill::ProtoCast<one_slot>(target);
  if (slot == nullptr) return {};
  switch (fieldNumber) {
    case 1: return slot->slot;
    case 3: return quill::RepeatedFieldRef(slot->cmd_list);
    default: return {};
  }
}

}  // namespace battle
