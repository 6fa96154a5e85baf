/*
 * Drives four field accessors, each for one record type, through SetValue and GetValue by field
 * number, and checks both the result and the record behind it. A value passed in hands over its
 * buffer or message, while a read gives back an integer or a pointer to what the record holds, so
 * the tests compare addresses to show that nothing was copied. A refused write returns false and
 * must leave the record as it was; a field that cannot be read gives the empty alternative. The
 * accessors are shared constants and each test builds its own records, so the tests do not depend
 * on their order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "PoolFixture.h"
#include "pools/CmdWithFrameDecorator.h"
#include "pools/NtfBattleFrameDataDecorator.h"
#include "pools/OneCmdDecorator.h"
#include "pools/OneSlotDecorator.h"

namespace quill::testing {
namespace {

const battle::OneCmdDecorator kCmd;
const battle::OneSlotDecorator kSlot;
const battle::CmdWithFrameDecorator kCmdWithFrame;
const battle::NtfBattleFrameDataDecorator kFrame;

// Widening to 64 bits keeps the two types apart: a signed -1 stays -1, while an unsigned
// 0xFFFFFFFF becomes 4294967295. Bytes, messages, lists and the empty alternative all give
// nullopt.
std::optional<std::int64_t> IntegerOf(const ProtoFieldRef& ref) {
  if (const auto* v = std::get_if<std::int32_t>(&ref)) return *v;
  if (const auto* v = std::get_if<std::uint32_t>(&ref)) return *v;
  return std::nullopt;
}

bool IsNone(const ProtoFieldRef& ref) { return std::holds_alternative<std::monostate>(ref); }

// Returns the base type, so that the makers of all record types fit the same std::function
// signature in the table below.
template <class T>
std::unique_ptr<ProtoMessage> Make() {
  return std::make_unique<T>();
}

// Every field number from 0 to 9 through every accessor, with an integer value: only the integer
// fields take it, and GetValue reads back exactly the readable ones.
TEST(DecoratorTest, IntegerFieldsByNumber) {
  struct Case {
    const char* name;
    const ProtoFieldAccessor& accessor;
    std::function<std::unique_ptr<ProtoMessage>()> make;
    std::function<std::unique_ptr<ProtoMessage>()> makeOther;  // a record of another type
    std::set<int> writes;
    std::set<int> reads;
  };
  // The fields missing from a set either do not exist or hold something other than an integer,
  // such as the bytes in field 3 of a Cmd. Field 8 of a Frame is the one that is in writes but not
  // in reads.
  const Case cases[] = {
      {"one_cmd", kCmd, Make<Cmd>, Make<Slot>, {1, 2}, {1, 2}},
      {"one_slot", kSlot, Make<Slot>, Make<Cmd>, {1}, {1}},
      {"cmd_with_frame", kCmdWithFrame, Make<CmdWithFrame>, Make<Frame>, {1}, {1}},
      {"ntf_battle_frame_data", kFrame, Make<Frame>, Make<CmdWithFrame>, {1, 5, 6, 7, 8},
       {1, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ProtoMessage> target = c.make();
    std::unique_ptr<ProtoMessage> other = c.makeOther();
    for (int field = 0; field <= 9; ++field) {
      SCOPED_TRACE(std::string(c.name) + " field " + std::to_string(field));
      // Each field gets its own value, 105 for field 5 for example, so a write that lands in the
      // wrong field can be told apart.
      const std::int64_t value = 100 + field;
      EXPECT_EQ(c.accessor.SetValue(target.get(), value, field), c.writes.count(field) == 1);
      std::optional<std::int64_t> read = IntegerOf(c.accessor.GetValue(target.get(), field));
      if (c.reads.count(field) == 1) {
        EXPECT_EQ(read, value);
      } else {
        EXPECT_FALSE(read.has_value());
      }
      // A record of another type and a null record are refused whatever the field number, even one
      // that is valid for the right record.
      EXPECT_FALSE(c.accessor.SetValue(other.get(), value, field));
      EXPECT_FALSE(c.accessor.SetValue(nullptr, value, field));
      EXPECT_TRUE(IsNone(c.accessor.GetValue(other.get(), field)));
      EXPECT_TRUE(IsNone(c.accessor.GetValue(nullptr, field)));
    }
    // No write landed in another field.
    for (int field : c.reads) {
      // This needs a second pass after all writes: the read straight after a write cannot see a
      // later write overwriting that field.
      SCOPED_TRACE(std::string(c.name) + " field " + std::to_string(field) + " afterwards");
      EXPECT_EQ(IntegerOf(c.accessor.GetValue(target.get(), field)), 100 + field);
    }
  }
}

TEST(DecoratorTest, FieldEightOfAFrameIsWrittenButNotRead) {
  Frame frame;
  EXPECT_TRUE(kFrame.SetValue(&frame, std::int32_t{1}, 8));
  EXPECT_EQ(frame.is_check_frame, 1);
  EXPECT_TRUE(IsNone(kFrame.GetValue(&frame, 8)));
}

TEST(DecoratorTest, AnIntegerOfAnyWidthKeepsItsLowBitsInTheFieldsType) {
  struct Case {
    // A factory, because ProtoValue can own a message and so cannot be copied; each of the two
    // SetValue calls needs a fresh one.
    std::function<ProtoValue()> value;
    std::int32_t cmdId;
    std::uint32_t uid;
  };
  // The low 32 bits are kept and read in the field's own type: 0x100000005 loses its upper half
  // and gives 5 in both fields, and -2 becomes 0xFFFFFFFE in the unsigned one.
  const Case cases[] = {
      {[] { return std::int32_t{-1}; }, -1, 0xFFFFFFFFu},
      {[] { return std::uint32_t{0xFFFFFFFFu}; }, -1, 0xFFFFFFFFu},
      {[] { return std::int64_t{0x100000005}; }, 5, 5u},
      {[] { return std::int64_t{-2}; }, -2, 0xFFFFFFFEu},
      {[] { return std::uint64_t{0xFFFFFFFFFFFFFFFFu}; }, -1, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    Cmd cmd;
    ASSERT_TRUE(kCmd.SetValue(&cmd, c.value(), 1));
    ASSERT_TRUE(kCmd.SetValue(&cmd, c.value(), 2));
    EXPECT_EQ(std::get<std::int32_t>(kCmd.GetValue(&cmd, 1)), c.cmdId);
    EXPECT_EQ(std::get<std::uint32_t>(kCmd.GetValue(&cmd, 2)), c.uid);
  }
}

TEST(DecoratorTest, AValueThatDoesNotFitTheFieldChangesNothing) {
  Cmd cmd;
  cmd.cmd_id = 4;
  cmd.cmd_data = ByteBuffer{9};
  // An integer field refuses the empty value, unlike the byte and message fields, which are
  // cleared by it.
  EXPECT_FALSE(kCmd.SetValue(&cmd, ProtoValue{}, 1));
  EXPECT_FALSE(kCmd.SetValue(&cmd, ByteBuffer{1}, 1));
  EXPECT_FALSE(kCmd.SetValue(&cmd, std::make_unique<Cmd>(), 1));
  EXPECT_FALSE(kCmd.SetValue(&cmd, std::int32_t{1}, 3));
  EXPECT_FALSE(kCmd.SetValue(&cmd, std::make_unique<Cmd>(), 3));
  EXPECT_EQ(cmd.cmd_id, 4);
  EXPECT_EQ(cmd.cmd_data, ByteBuffer{9});

  CmdWithFrame entry;
  // The address of the old command is remembered because the refused writes must leave that very
  // object in place, not just an equal one.
  auto* kept = (entry.cmd = std::make_unique<Cmd>()).get();
  EXPECT_FALSE(kCmdWithFrame.SetValue(&entry, std::make_unique<Slot>(), 2));
  EXPECT_FALSE(kCmdWithFrame.SetValue(&entry, std::int32_t{1}, 2));
  EXPECT_EQ(entry.cmd.get(), kept);
}

TEST(DecoratorTest, ByteFieldTakesABufferOrNone) {
  Cmd cmd;
  ByteBuffer bytes = StreamBufferPool::GetBuffer(5);
  bytes[0] = 42;
  // Taken before the move: finding the same address in the record afterwards shows that the buffer
  // itself was handed over.
  const std::uint8_t* storage = bytes.data();
  ASSERT_TRUE(kCmd.SetValue(&cmd, std::move(bytes), 3));
  ASSERT_TRUE(cmd.cmd_data.has_value());
  EXPECT_EQ(cmd.cmd_data->data(), storage);
  // The read points at the buffer inside the record, so it is valid only while that field is left
  // alone.
  const auto* read = std::get<const ByteBuffer*>(kCmd.GetValue(&cmd, 3));
  EXPECT_EQ(read, &*cmd.cmd_data);

  ASSERT_TRUE(kCmd.SetValue(&cmd, ProtoValue{}, 3));
  EXPECT_FALSE(cmd.cmd_data.has_value());
  EXPECT_TRUE(IsNone(kCmd.GetValue(&cmd, 3)));
}

TEST(DecoratorTest, MessageFieldTakesACommandOrNone) {
  CmdWithFrame entry;
  EXPECT_TRUE(IsNone(kCmdWithFrame.GetValue(&entry, 2)));
  auto cmd = std::make_unique<Cmd>();
  const Cmd* identity = cmd.get();
  ASSERT_TRUE(kCmdWithFrame.SetValue(&entry, std::move(cmd), 2));
  EXPECT_EQ(entry.cmd.get(), identity);
  EXPECT_EQ(std::get<const ProtoMessage*>(kCmdWithFrame.GetValue(&entry, 2)), identity);

  // A null message and the empty value both clear the field. It is filled again in between, so
  // that the second call also has something to remove.
  ASSERT_TRUE(kCmdWithFrame.SetValue(&entry, std::unique_ptr<ProtoMessage>(), 2));
  EXPECT_EQ(entry.cmd, nullptr);
  entry.cmd = std::make_unique<Cmd>();
  ASSERT_TRUE(kCmdWithFrame.SetValue(&entry, ProtoValue{}, 2));
  EXPECT_EQ(entry.cmd, nullptr);
}

// A repeated field grows by one element per call, in call order, and reads back as the list.
template <class Target, class Element>
void ExpectAppends(const ProtoFieldAccessor& accessor,
                   std::vector<std::unique_ptr<Element>> Target::*list) {
  Target target;
  // The list owns the elements; these plain pointers only record which ones were added and in what
  // order.
  std::vector<const Element*> added;
  for (int i = 0; i < 3; ++i) {
    auto element = std::make_unique<Element>();
    added.push_back(element.get());
    ASSERT_TRUE(accessor.SetValue(&target, std::move(element), 3));
  }
  // A list takes neither the empty value nor a null message, so it cannot be cleared this way. Cmd
  // serves as the wrong type here and below, so Element must not be Cmd itself.
  EXPECT_FALSE(accessor.SetValue(&target, ProtoValue{}, 3));
  EXPECT_FALSE(accessor.SetValue(&target, std::unique_ptr<ProtoMessage>(), 3));
  EXPECT_FALSE(accessor.SetValue(&target, std::make_unique<Cmd>(), 3));
  ASSERT_EQ((target.*list).size(), 3u);

  // The reference leads to the record's own list, not to a copy, and asking for it with another
  // element type gives null.
  auto ref = std::get<RepeatedFieldRef>(accessor.GetValue(&target, 3));
  EXPECT_EQ(ref.template As<Element>(), &(target.*list));
  EXPECT_EQ(ref.template As<Cmd>(), nullptr);
  ASSERT_EQ(ref.Size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(ref.At(i), added[i]);
}

TEST(DecoratorTest, RepeatedFieldsAppendInOrderAndReadBackAsTheList) {
  // Target and Element are both deduced from the pointer to member, so one helper covers the two
  // accessors, whose lists are both field 3.
  ExpectAppends(kSlot, &Slot::cmd_list);
  ExpectAppends(kFrame, &Frame::slot_list);
}

}  // namespace
}  // namespace quill::testing
