// A tree handed back in one call passes through the recycling thread's caches of each pool. These
// tests check that nothing about what comes back changes with that: every record and buffer
// returns, each pool gets its records in the order the walk cleared them, the limit of 1000 holds,
// and trees bigger than a cache's batch or with many record types are no different.
#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include "PoolFixture.h"

namespace quill::testing {
namespace {

// The records of a frame in the order the recycling walk clears them.
struct WalkOrder {
  std::vector<const Slot*> slots;
  std::vector<const CmdWithFrame*> entries;
  std::vector<const Cmd*> cmds;
};

WalkOrder OrderOf(const Frame& frame) {
  WalkOrder order;
  for (const auto& slot : frame.slot_list) {
    order.slots.push_back(slot.get());
    for (const auto& entry : slot->cmd_list) {
      order.entries.push_back(entry.get());
      order.cmds.push_back(entry->cmd.get());
    }
  }
  return order;
}

// The next `count` records of T's pool, oldest first, taken out of it.
template <class T>
std::vector<std::unique_ptr<T>> TakeIdle(std::size_t count) {
  std::vector<std::unique_ptr<T>> taken;
  for (std::size_t i = 0; i < count; ++i) taken.push_back(Take<T>());
  return taken;
}

template <class T>
std::vector<const T*> Addresses(const std::vector<std::unique_ptr<T>>& records) {
  std::vector<const T*> addresses;
  for (const auto& record : records) addresses.push_back(record.get());
  return addresses;
}

using RecycleBatchTest = PoolTest;

// 40 commands a slot are more than a thread's cache hands over in one batch, so those reach the
// shared queue in several parts.
TEST_F(RecycleBatchTest, EveryPoolGetsItsRecordsBackInWalkOrder) {
  struct Shape {
    int slots;
    int cmds;
  };
  for (Shape shape : {Shape{2, 3}, Shape{2, 40}, Shape{3, 0}}) {
    SCOPED_TRACE(std::to_string(shape.slots) + " slots x " + std::to_string(shape.cmds));
    std::unique_ptr<Frame> frame = MakeFrame(shape.slots, shape.cmds, 64);
    const Frame* frameIdentity = frame.get();
    const WalkOrder order = OrderOf(*frame);
    const std::size_t cmds = order.cmds.size();

    ProtoFactory::Recycle(std::move(frame));
    EXPECT_EQ(pools.frames->IdleCount(), 1u);
    EXPECT_EQ(pools.slots->IdleCount(), order.slots.size());
    EXPECT_EQ(pools.cmdsWithFrame->IdleCount(), cmds);
    EXPECT_EQ(pools.cmds->IdleCount(), cmds);
    EXPECT_EQ(StreamBufferPool::IdleCount(64), cmds);

    EXPECT_EQ(Addresses(TakeIdle<Slot>(order.slots.size())), order.slots);
    EXPECT_EQ(Addresses(TakeIdle<CmdWithFrame>(cmds)), order.entries);
    EXPECT_EQ(Addresses(TakeIdle<Cmd>(cmds)), order.cmds);
    EXPECT_EQ(Take<Frame>().get(), frameIdentity);
    StreamBufferPool::Clear();
  }
}

TEST_F(RecycleBatchTest, ATreeThatOverfillsAPoolLeavesItFullWithTheFirstRecordsOfTheWalk) {
  const std::size_t limit = static_cast<std::size_t>(ProtoPoolBase<Cmd>::POOL_SIZE_LIMIT);
  std::unique_ptr<Frame> frame = MakeFrame(2, 3, 64);
  const WalkOrder order = OrderOf(*frame);
  std::vector<const Cmd*> earlier;
  for (auto& cmd : TakeIdle<Cmd>(limit - 2)) {
    earlier.push_back(cmd.get());
    pools.cmds->Recycle(std::move(cmd));
  }

  ProtoFactory::Recycle(std::move(frame));

  ASSERT_EQ(pools.cmds->IdleCount(), limit);
  EXPECT_EQ(pools.cmdsWithFrame->IdleCount(), 6u);
  EXPECT_EQ(StreamBufferPool::IdleCount(64), 6u);
  EXPECT_EQ(Addresses(TakeIdle<Cmd>(limit - 2)), earlier);
  EXPECT_EQ(Addresses(TakeIdle<Cmd>(2)),
            std::vector<const Cmd*>(order.cmds.begin(), order.cmds.begin() + 2));
}

// A record type with children of any type, for walks through many pools.
template <int N>
class Node final : public ProtoMessage {
 public:
  int value = 0;
  std::vector<std::unique_ptr<ProtoMessage>> children;
};

template <int N>
class NodePool final : public ProtoPoolBase<Node<N>> {
 protected:
  void RecycleChildren(Node<N>& data) override {
    for (auto& child : data.children) ProtoFactory::Recycle(std::move(child));
  }
  void ClearNetData(Node<N>& data) override {
    data.children.clear();
    data.value = 0;
  }
};

constexpr int kNodeTypes = 12;

template <int N>
std::shared_ptr<NodePool<N>> RegisterNodePool() {
  auto pool = std::make_shared<NodePool<N>>();
  ProtoFactory::AddProtoPool(typeid(Node<N>), pool);
  return pool;
}

template <int... N>
auto RegisterNodePools(std::integer_sequence<int, N...>) {
  return std::make_tuple(RegisterNodePool<N>()...);
}

template <int N>
const ProtoMessage* AddChild(Node<0>& root) {
  auto child = std::make_unique<Node<N>>();
  child->value = N;
  const ProtoMessage* identity = child.get();
  root.children.push_back(std::move(child));
  return identity;
}

template <int... N>
void AddOneChildOfEveryOtherType(Node<0>& root, std::integer_sequence<int, N...>) {
  (AddChild<N + 2>(root), ...);
}

TEST_F(RecycleBatchTest, AWalkThroughMorePoolsThanABatchHasLanesReturnsEverything) {
  auto nodePools = RegisterNodePools(std::make_integer_sequence<int, kNodeTypes>());

  // One child of every other type, then one more of type 1, which its pool meets again after the
  // batch has handed its first lanes over.
  auto root = std::make_unique<Node<0>>();
  const ProtoMessage* first = AddChild<1>(*root);
  AddOneChildOfEveryOtherType(*root, std::make_integer_sequence<int, kNodeTypes - 2>());
  const ProtoMessage* second = AddChild<1>(*root);
  ASSERT_EQ(root->children.size(), static_cast<std::size_t>(kNodeTypes));

  ProtoFactory::Recycle(std::move(root));
  const std::vector<std::size_t> idle = std::apply(
      [](const auto&... pool) { return std::vector<std::size_t>{pool->IdleCount()...}; },
      nodePools);
  std::vector<std::size_t> expected(kNodeTypes, 1);
  expected[1] = 2;
  EXPECT_EQ(idle, expected);

  for (const ProtoMessage* identity : {first, second}) {
    auto node = Take<Node<1>>();
    EXPECT_EQ(node.get(), identity);
    EXPECT_EQ(node->value, 0);
  }
}

}  // namespace
}  // namespace quill::testing
