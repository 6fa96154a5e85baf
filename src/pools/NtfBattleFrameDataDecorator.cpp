/*
 * Maps the wire numbers of a battle frame to its members. Setting a number stores an integer or
 * appends one slot, while getting it yields the integer or the whole list; a record of another
 * type is refused.
 */
#include "pools/NtfBattleFrameDataDecorator.h"

#include "pools/BattleMessages.h"

namespace battle {

bool NtfBattleFrameDataDecorator::SetValue(quill::ProtoMessage* target, quill::ProtoValue value,
                                           std::int32_t fieldNumber) const {
  auto* frame = quill::ProtoCast<ntf_battle_frame_data>(target);
  if (frame == nullptr) return false;
  switch (fieldNumber) {
    case 1: return quill::SetInteger(frame->time, value);
    // Each call adds one slot, so the decoder calls this once per occurrence of field 3 and the
    // wire order is kept.
    case 3: return quill::AppendMessage(frame->slot_list, value);
    case 5: return quill::SetInteger(frame->server_from_slot, value);
    case 6: return quill::SetInteger(frame->server_to_slot, value);
    case 7: return quill::SetInteger(frame->server_curr_frame, value);
    case 8: return quill::SetInteger(frame->is_check_frame, value);
    default: return false;
  }
}

quill::ProtoFieldRef NtfBattleFrameDataDecorator::GetValue(const quill::ProtoMessage* target,
                                                           std::int32_t fieldNumber) const {
  const auto* frame = quill::ProtoCast<ntf_battle_frame_data>(target);
  if (frame == nullptr) return {};
  switch (fieldNumber) {
    case 1: return frame->time;
    case 3: return quill::RepeatedFieldRef(frame->slot_list);
    case 5: return frame->server_from_slot;
    case 6: return frame->server_to_slot;
    case 7: return frame->server_curr_frame;
    // Field 8 ends here too; the serializer reads it straight from the record instead.
    default: return {};
  }
}

}  // namespace battle
