#pragma once
// Field access to battle::ntf_battle_frame_data::one_slot: 1 slot, 3 cmd_list (SetValue appends
// one cmd_with_frame; GetValue gives the list).
#include "pools/ProtoFieldAccessor.h"

namespace battle {

class OneSlotDecorator final : public quill::ProtoFieldAccessor {
 public:
  bool SetValue(quill::ProtoMessage* target, quill::ProtoValue value,
                std::int32_t fieldNumber) const override;
  quill::ProtoFieldRef GetValue(const quill::ProtoMessage* target,
                                std::int32_t fieldNumber) const override;
};

}  // namespace battle
