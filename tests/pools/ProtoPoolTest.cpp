/*
 * Runs the same reuse and limit checks on all four battle record types, then tests order, foreign
 * records, disposal and whole frame trees on their own. The Record specialisations give the typed
 * tests what differs by type: the pool, a way to fill a record, the test for a cleared one, and
 * the count of children handed back. A typed test fills a record, recycles it and reads the idle
 * counts of its pool and of its children's pool. Those exact counts hold only because the fixture
 * starts each test with new pools and a cleared StreamBufferPool.
 */
#include <gtest/gtest.h>

#include "PoolFixture.h"

namespace quill::testing {
namespace {

// What each record type looks like filled, and cleared; which pool and children it has.
template <class T>
struct Record;

// The child here is a buffer and not a record, so the size asked for in Fill and the size counted
// in Children must stay the same.
template <>
struct Record<Cmd> {
  static OneCmdPool& PoolOf(BattlePools& p) { return *p.cmds; }
  static void Fill(Cmd& c) {
    c.cmd_id = 5;
    c.UID = 6;
    c.cmd_data = StreamBufferPool::GetBuffer(8);
  }
  // The optional itself must be empty: a buffer of length zero left in place would still count as
  // not cleared.
  static bool Cleared(const Cmd& c) { return c.cmd_id == 0 && c.UID == 0 && !c.cmd_data; }
  // Children handed back with the record: its byte buffer.
  static std::size_t Children(BattlePools&) { return StreamBufferPool::IdleCount(8); }
  static constexpr std::size_t kChildren = 1;
};

// The attached command has no buffer, so exactly one child comes back. Fill needs the Cmd pool
// registered, or cmd would stay null.
template <>
struct Record<CmdWithFrame> {
  static CmdWithFramePool& PoolOf(BattlePools& p) { return *p.cmdsWithFrame; }
  static void Fill(CmdWithFrame& c) {
    c.server_frame = 4;
    c.cmd = ProtoFactory::Get<Cmd>();
  }
  static bool Cleared(const CmdWithFrame& c) { return c.server_frame == 0 && c.cmd == nullptr; }
  static std::size_t Children(BattlePools& p) { return p.cmds->IdleCount(); }
  static constexpr std::size_t kChildren = 1;
};

// The two entries are taken without a command, so recycling the slot also covers entries whose cmd
// is null.
template <>
struct Record<Slot> {
  static OneSlotPool& PoolOf(BattlePools& p) { return *p.slots; }
  static void Fill(Slot& s) {
    s.slot = 3;
    for (int i = 0; i < 2; ++i) s.cmd_list.push_back(ProtoFactory::Get<CmdWithFrame>());
  }
  // The list is emptied, not given up: a reused slot does not reallocate it.
  static bool Cleared(const Slot& s) {
    return s.slot == 0 && s.cmd_list.empty() && s.cmd_list.capacity() >= 2;
  }
  static std::size_t Children(BattlePools& p) { return p.cmdsWithFrame->IdleCount(); }
  static constexpr std::size_t kChildren = 2;
};

// Each scalar gets a value other than zero, because a field that Fill left at zero could not show
// that clearing missed it. A field added to the frame belongs in both Fill and Cleared.
template <>
struct Record<Frame> {
  static NtfBattleFrameDataPool& PoolOf(BattlePools& p) { return *p.frames; }
  static void Fill(Frame& f) {
    f.time = 1;
    f.server_from_slot = 5;
    f.server_to_slot = 6;
    f.server_curr_frame = 7;
    f.is_check_frame = 8;
    f.slot_list.push_back(ProtoFactory::Get<Slot>());
  }
  static bool Cleared(const Frame& f) {
    return f.time == 0 && f.server_from_slot == 0 && f.server_to_slot == 0 &&
           f.server_curr_frame == 0 && f.is_check_frame == 0 && f.slot_list.empty() &&
           f.slot_list.capacity() >= 1;
  }
  static std::size_t Children(BattlePools& p) { return p.slots->IdleCount(); }
  static constexpr std::size_t kChildren = 1;
};

// Inherits the fixture, so each record type runs against its own fresh pools. The base is
// dependent on the template here, which is why the tests reach the pools through this->.
template <class T>
class EveryPoolTest : public PoolTest {};

using RecordTypes = ::testing::Types<Cmd, CmdWithFrame, Slot, Frame>;
TYPED_TEST_SUITE(EveryPoolTest, RecordTypes);

TYPED_TEST(EveryPoolTest, GetReusesTheRecycledRecordWithEveryFieldCleared) {
  using R = Record<TypeParam>;
  auto& pool = R::PoolOf(this->pools);
  std::unique_ptr<TypeParam> record = ProtoFactory::Get<TypeParam>();
  ASSERT_NE(record, nullptr);
  R::Fill(*record);
  // Any bytes would do here; they only have to be gone when the record is taken again.
  record->unknownFields = {0x08, 0x96, 0x01};
  const TypeParam* identity = record.get();

  ProtoFactory::Recycle(std::move(record));
  EXPECT_EQ(pool.IdleCount(), 1u);
  EXPECT_EQ(R::Children(this->pools), R::kChildren);

  // A matching address alone could come from the allocator reusing freed memory. The idle count
  // going from 1 to 0 shows that the record really came out of the pool.
  std::unique_ptr<TypeParam> again = ProtoFactory::Get<TypeParam>();
  EXPECT_EQ(again.get(), identity);
  EXPECT_TRUE(R::Cleared(*again));
  EXPECT_TRUE(again->unknownFields.empty());
  EXPECT_EQ(pool.IdleCount(), 0u);
}

// The 1000 filler records have no children, so every child counted at the end came from the extra
// one. That record is made outside the pool, since taking it from there would lower the count to
// 999 and leave room for it.
TYPED_TEST(EveryPoolTest, AFullPoolClearsTheRecordAndItsChildrenThenDropsIt) {
  using R = Record<TypeParam>;
  auto& pool = R::PoolOf(this->pools);
  for (int i = 0; i < ProtoPoolBase<TypeParam>::POOL_SIZE_LIMIT; ++i) {
    pool.Recycle(std::make_unique<TypeParam>());
  }
  ASSERT_EQ(pool.IdleCount(), 1000u);

  auto extra = std::make_unique<TypeParam>();
  R::Fill(*extra);
  pool.Recycle(std::move(extra));
  EXPECT_EQ(pool.IdleCount(), 1000u);
  EXPECT_EQ(R::Children(this->pools), R::kChildren);
}

// All 40 commands are out at once before the first goes back, so they are 40 different objects. In
// the last loop each one taken is freed after its comparison and not recycled, so the next call
// reaches the next oldest.
TEST_F(PoolTest, IdleRecordsComeBackOldestFirst) {
  std::vector<const Cmd*> order;
  std::vector<std::unique_ptr<Cmd>> taken;
  for (int i = 0; i < 40; ++i) taken.push_back(pools.cmds->GetTyped());  // past the first room
  for (auto& cmd : taken) {
    order.push_back(cmd.get());
    pools.cmds->Recycle(std::move(cmd));
  }
  for (const Cmd* expected : order) EXPECT_EQ(pools.cmds->GetTyped().get(), expected);
}

// Both ClearData and Recycle must check the runtime type: the slot keeps its 9, and a slot given
// to the command pool does not count as idle there. Null is accepted by both.
TEST_F(PoolTest, APoolLeavesRecordsOfOtherTypesAlone) {
  Slot slot;
  slot.slot = 9;
  pools.cmds->ClearData(&slot);
  pools.cmds->ClearData(nullptr);
  EXPECT_EQ(slot.slot, 9);

  pools.cmds->Recycle(std::make_unique<Slot>());
  pools.cmds->Recycle(nullptr);
  EXPECT_EQ(pools.cmds->IdleCount(), 0u);
}

TEST_F(PoolTest, DisposeEmptiesThePool) {
  for (int i = 0; i < 3; ++i) pools.frames->Recycle(std::make_unique<Frame>());
  pools.frames->Dispose();
  EXPECT_EQ(pools.frames->IdleCount(), 0u);
}

// Two slots of three commands give 2 * 3 = 6 entries, and with them 6 commands and 6 buffers.
TEST_F(PoolTest, RecyclingAFrameReturnsItsWholeTreeAndEveryBuffer) {
  std::unique_ptr<Frame> frame = MakeFrame(2, 3, 64);
  ProtoFactory::Recycle(std::move(frame));
  EXPECT_EQ(pools.frames->IdleCount(), 1u);
  EXPECT_EQ(pools.slots->IdleCount(), 2u);
  EXPECT_EQ(pools.cmdsWithFrame->IdleCount(), 6u);
  EXPECT_EQ(pools.cmds->IdleCount(), 6u);
  EXPECT_EQ(StreamBufferPool::IdleCount(64), 6u);

  // The next frame of the same shape is made entirely of reused parts.
  std::unique_ptr<Frame> next = MakeFrame(2, 3, 64);
  // The second frame needs 1 + 2 + 6 + 6 = 15 records, just what the first one returned. A part
  // made new instead of reused would leave an idle one behind and the sum above zero.
  EXPECT_EQ(pools.frames->IdleCount() + pools.slots->IdleCount() +
                pools.cmdsWithFrame->IdleCount() + pools.cmds->IdleCount(),
            0u);
  EXPECT_EQ(StreamBufferPool::IdleCount(), 0u);
}

}  // namespace
}  // namespace quill::testing
