#pragma once
// Field access to battle::one_cmd: 1 cmd_id, 2 UID, 3 cmd_data (a byte buffer, or none).
#include "pools/ProtoFieldAccessor.h"

namespace battle {

class OneCmdDecorator final : public quill::ProtoFieldAccessor {
 public:
  bool SetValue(quill::ProtoMessage* target, quill::ProtoValue value,
                std::int32_t fieldNumber) const override;
  quill::ProtoFieldRef GetValue(const quill::ProtoMessage* target,
                                std::int32_t fieldNumber) const override;
};

}  // namespace battle
