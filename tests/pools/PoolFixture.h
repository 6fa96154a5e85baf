#pragma once
// Registers a fresh set of the four battle pools with ProtoFactory for each test, and builds
// frame trees out of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "pools/BattleMessages.h"
#include "pools/CmdWithFramePool.h"
#include "pools/NtfBattleFrameDataPool.h"
#include "pools/OneCmdPool.h"
#include "pools/OneSlotPool.h"
#include "pools/ProtoFactory.h"

namespace quill::testing {

using Frame = battle::ntf_battle_frame_data;
using Slot = battle::ntf_battle_frame_data::one_slot;
using CmdWithFrame = battle::ntf_battle_frame_data::cmd_with_frame;
using Cmd = battle::one_cmd;

struct BattlePools {
  std::shared_ptr<OneCmdPool> cmds = std::make_shared<OneCmdPool>();
  std::shared_ptr<OneSlotPool> slots = std::make_shared<OneSlotPool>();
  std::shared_ptr<CmdWithFramePool> cmdsWithFrame = std::make_shared<CmdWithFramePool>();
  std::shared_ptr<NtfBattleFrameDataPool> frames = std::make_shared<NtfBattleFrameDataPool>();

  void Register() const {
    ProtoFactory::AddProtoPool(typeid(Cmd), cmds);
    ProtoFactory::AddProtoPool(typeid(Slot), slots);
    ProtoFactory::AddProtoPool(typeid(CmdWithFrame), cmdsWithFrame);
    ProtoFactory::AddProtoPool(typeid(Frame), frames);
  }
};

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProtoFactory::ClearProtoPool();
    StreamBufferPool::Clear();
    pools.Register();
  }
  void TearDown() override {
    ProtoFactory::ClearProtoPool();
    StreamBufferPool::Clear();
  }

  BattlePools pools;
};

// A record from ProtoFactory; the fixture registers every battle type, so none is a broken test.
template <class T>
std::unique_ptr<T> Take() {
  std::unique_ptr<T> record = ProtoFactory::Get<T>();
  if (record == nullptr) std::abort();
  return record;
}

// A frame of `slots` slots with `cmds` commands each, every command carrying `payload` bytes; all
// taken from ProtoFactory and StreamBufferPool. Values are derived from `seed`.
inline std::unique_ptr<Frame> MakeFrame(int slots, int cmds, std::size_t payload, int seed = 1) {
  auto frame = Take<Frame>();
  frame->time = seed;
  frame->server_curr_frame = seed + 1;
  for (int s = 0; s < slots; ++s) {
    auto slot = Take<Slot>();
    slot->slot = seed + s;
    for (int c = 0; c < cmds; ++c) {
      auto entry = Take<CmdWithFrame>();
      entry->server_frame = seed;
      entry->cmd = Take<Cmd>();
      entry->cmd->cmd_id = seed * 100 + s * 10 + c;
      entry->cmd->UID = static_cast<std::uint32_t>(seed);
      entry->cmd->cmd_data = StreamBufferPool::GetBuffer(payload);
      std::fill(entry->cmd->cmd_data->begin(), entry->cmd->cmd_data->end(),
                static_cast<std::uint8_t>(seed));
      slot->cmd_list.push_back(std::move(entry));
    }
    frame->slot_list.push_back(std::move(slot));
  }
  return frame;
}

}  // namespace quill::testing
