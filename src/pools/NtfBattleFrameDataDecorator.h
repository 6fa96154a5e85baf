#pragma once
// Field access to battle::ntf_battle_frame_data: 1 time, 3 slot_list (SetValue appends one
// one_slot; GetValue gives the list), 5 server_from_slot, 6 server_to_slot, 7 server_curr_frame,
// 8 is_check_frame (written only: GetValue gives none for it).
#include "pools/ProtoFieldAccessor.h"

namespace battle {

class NtfBattleFrameDataDecorator final : public quill::ProtoFieldAccessor {
 public:
  bool SetValue(quill::ProtoMessage* target, quill::ProtoValue value,
                std::int32_t fieldNumber) const override;
  quill::ProtoFieldRef GetValue(const quill::ProtoMessage* target,
                                std::int32_t fieldNumber) const override;
};

}  // namespace battle
