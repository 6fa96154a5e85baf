/*
 * Reads and writes the fields of one frame entry by wire number. Both methods first check the
 * record's type; a wrong type or unknown number gives false or an empty reference.
 */
#include "pools/CmdWithFrameDecorator.h"

#include "pools/BattleMessages.h"

namespace battle {

using cmd_with_frame = ntf_battle_frame_data::cmd_with_frame;

bool CmdWithFrameDecorator::SetValue(quill::ProtoMessage* target, quill::ProtoValue value,
                                     std::int32_t fieldNumber) const {
  auto* entry = quill::ProtoCast<cmd_with_frame>(target);
  if (entry == nullptr) return false;
  switch (fieldNumber) {
    case 1: return quill::SetInteger(entry->server_frame, value);
    case 2: {
      std::optional<std::unique_ptr<one_cmd>> cmd = quill::UnboxMessage<one_cmd>(value);
      if (!cmd) return false;
      // An empty optional was refused above; one holding a null pointer gets here and leaves the
      // command absent. A command already held is freed by the assignment, not recycled.
      entry->cmd = std::move(*cmd);
      return true;
    }
    default: return false;
  }
}

quill::ProtoFieldRef CmdWithFrameDecorator::GetValue(const quill::ProtoMessage* target,
                                                     std::int32_t fieldNumber) const {
  const auto* entry = quill::ProtoCast<cmd_with_frame>(target);
  if (entry == nullptr) return {};
  switch (fieldNumber) {
    case 1: return entry->server_frame;
    case 2:
      if (entry->cmd == nullptr) return {};
      // The cast picks the ProtoMessage pointer form, which the serializer looks for.
      return static_cast<const quill::ProtoMessage*>(entry->cmd.get());
    default: return {};
  }
}

}  // namespace battle
