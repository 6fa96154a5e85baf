#pragma once
// The battle protocol's messages. Field numbers on the wire are given beside each field. Child
// messages and byte buffers are owned by their parent; repeated fields keep their capacity when a
// record is cleared, so a reused record does not reallocate its lists.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pools/ProtoMessage.h"

namespace battle {

// One player command.
class one_cmd final : public quill::ProtoMessage {
 public:
  std::int32_t cmd_id = 0;                       // 1
  std::uint32_t UID = 0;                         // 2
  std::optional<quill::ByteBuffer> cmd_data;     // 3, a buffer from StreamBufferPool; none = absent
};

// The server's notification of one battle frame.
class ntf_battle_frame_data final : public quill::ProtoMessage {
 public:
  class cmd_with_frame final : public quill::ProtoMessage {
   public:
    std::int32_t server_frame = 0;               // 1
    std::unique_ptr<one_cmd> cmd;                // 2, none = absent
  };

  class one_slot final : public quill::ProtoMessage {
   public:
    std::int32_t slot = 0;                                  // 1
    std::vector<std::unique_ptr<cmd_with_frame>> cmd_list;  // 3, never holds none
  };

  std::int32_t time = 0;                                    // 1
  std::vector<std::unique_ptr<one_slot>> slot_list;         // 3, never holds none
  std::int32_t server_from_slot = 0;                        // 5
  std::int32_t server_to_slot = 0;                          // 6
  std::int32_t server_curr_frame = 0;                       // 7
  std::int32_t is_check_frame = 0;                          // 8
};

}  // namespace battle
