#pragma once
// Field access to battle::ntf_battle_frame_data::cmd_with_frame: 1 server_frame, 2 cmd (a one_cmd,
// or none).
#include "pools/ProtoFieldAccessor.h"

namespace battle {

class CmdWithFrameDecorator final : public quill::ProtoFieldAccessor {
 public:
  bool SetValue(quill::ProtoMessage* target, quill::ProtoValue value,
                std::int32_t fieldNumber) const override;
  quill::ProtoFieldRef GetValue(const quill::ProtoMessage* target,
                                std::int32_t fieldNumber) const override;
};

}  // namespace battle
