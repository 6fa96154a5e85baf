/*
 * Gives access by wire number to a command's two integers and its byte buffer, after checking that
 * the record is a one_cmd.
 */
#include "pools/OneCmdDecorator.h"

#include "pools/BattleMessages.h"

namespace battle {

bool OneCmdDecorator::SetValue(quill::ProtoMessage* target, quill::ProtoValue value,
                               std::int32_t fieldNumber) const {
  auto* cmd = quill::ProtoCast<one_cmd>(target);
  if (cmd == nullptr) return false;
  switch (fieldNumber) {
    case 1: return quill::SetInteger(cmd->cmd_id, value);
    case 2: return quill::SetInteger(cmd->UID, value);
    case 3: return quill::SetBytes(cmd->cmd_data, value);
    default: return false;
  }
}

quill::ProtoFieldRef OneCmdDecorator::GetValue(const quill::ProtoMessage* target,
                                               std::int32_t fieldNumber) const {
  const auto* cmd = quill::ProtoCast<one_cmd>(target);
  if (cmd == nullptr) return {};
  switch (fieldNumber) {
    case 1: return cmd->cmd_id;
    case 2: return cmd->UID;
    // Points into the record, so it is valid only while the record keeps this buffer. A buffer
    // that is present but empty still yields a pointer, unlike an absent one.
    case 3: return cmd->cmd_data ? quill::ProtoFieldRef(&*cmd->cmd_data) : quill::ProtoFieldRef();
    default: return {};
  }
}

}  // namespace battle
