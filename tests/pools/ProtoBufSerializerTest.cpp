// The battle messages on the wire: known encodings, round trips of every type through the pools,
// and malformed input refused with every record it took handed back.
#include "pools/ProtoBufSerializer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PoolFixture.h"

namespace quill::testing {
namespace {

ByteBuffer Bytes(std::initializer_list<int> values) {
  ByteBuffer bytes;
  for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
  return bytes;
}

ByteBuffer Text(const std::string& text) { return ByteBuffer(text.begin(), text.end()); }

using SerializerTest = PoolTest;

// cmd_id -2 (int32, sign-extended to ten bytes), UID 300, cmd_data "hi".
const ByteBuffer kCmdWire = Bytes({0x08, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01,
                                   0x10, 0xAC, 0x02, 0x1A, 0x02, 'h', 'i'});

TEST_F(SerializerTest, OneCmdHasTheWireFormatsKnownEncoding) {
  ProtoBufSerializer serializer;
  std::string error;
  std::unique_ptr<Cmd> cmd = serializer.Decode<Cmd>(kCmdWire, &error);
  ASSERT_NE(cmd, nullptr) << error;
  EXPECT_EQ(cmd->cmd_id, -2);
  EXPECT_EQ(cmd->UID, 300u);
  ASSERT_TRUE(cmd->cmd_data.has_value());
  EXPECT_EQ(*cmd->cmd_data, Text("hi"));
  EXPECT_EQ(serializer.Encode(*cmd), kCmdWire);
  ProtoFactory::Recycle(std::move(cmd));
}

// A frame with every field set (field 8 too, which the accessor does not read back), extreme
// values, a command without payload and one with an empty payload, and fields the schema does not
// know (one of them a known number on another wire type) at two levels.
std::unique_ptr<Frame> FullFrame() {
  std::unique_ptr<Frame> frame = MakeFrame(2, 3, 5, 9);
  frame->time = -7;
  frame->server_from_slot = 1;
  frame->server_to_slot = 2;
  frame->server_curr_frame = 2147483647;
  frame->is_check_frame = 1;
  frame->unknownFields = Bytes({0x48, 0x05, 0x0A, 0x01, 'x'});  // field 9 = 5; field 1 as bytes
  Cmd& first = *frame->slot_list[0]->cmd_list[0]->cmd;
  first.UID = 4294967295u;
  first.cmd_id = -2147483647 - 1;
  first.cmd_data.reset();
  frame->slot_list[1]->cmd_list[2]->cmd->cmd_data = ByteBuffer();
  frame->slot_list[1]->unknownFields = Bytes({0x25, 1, 2, 3, 4});  // field 4, fixed32
  return frame;
}

TEST_F(SerializerTest, EveryBattleTypeComesBackFromItsEncodingUnchanged) {
  ProtoBufSerializer serializer;
  std::unique_ptr<Frame> frame = FullFrame();
  const ByteBuffer wire = serializer.Encode(*frame);

  std::string error;
  std::unique_ptr<Frame> back = serializer.Decode<Frame>(wire, &error);
  ASSERT_NE(back, nullptr) << error;
  EXPECT_EQ(back->time, -7);
  EXPECT_EQ(back->server_from_slot, 1);
  EXPECT_EQ(back->server_to_slot, 2);
  EXPECT_EQ(back->server_curr_frame, 2147483647);
  EXPECT_EQ(back->is_check_frame, 1);
  EXPECT_EQ(back->unknownFields, frame->unknownFields);
  ASSERT_EQ(back->slot_list.size(), 2u);
  EXPECT_EQ(back->slot_list[1]->unknownFields, frame->slot_list[1]->unknownFields);
  for (size_t s = 0; s < 2; ++s) {
    const Slot& want = *frame->slot_list[s];
    const Slot& got = *back->slot_list[s];
    EXPECT_EQ(got.slot, want.slot);
    ASSERT_EQ(got.cmd_list.size(), 3u);
    for (size_t c = 0; c < 3; ++c) {
      const Cmd& wantCmd = *want.cmd_list[c]->cmd;
      const Cmd& gotCmd = *got.cmd_list[c]->cmd;
      EXPECT_EQ(got.cmd_list[c]->server_frame, want.cmd_list[c]->server_frame);
      EXPECT_EQ(gotCmd.cmd_id, wantCmd.cmd_id);
      EXPECT_EQ(gotCmd.UID, wantCmd.UID);
      EXPECT_EQ(gotCmd.cmd_data, wantCmd.cmd_data) << s << "/" << c;
    }
  }
  EXPECT_EQ(serializer.Encode(*back), wire);

  // The nested types on their own.
  const ProtoMessage* parts[] = {frame->slot_list[0].get(), frame->slot_list[0]->cmd_list[1].get(),
                                 frame->slot_list[0]->cmd_list[1]->cmd.get()};
  for (const ProtoMessage* part : parts) {
    const ByteBuffer partWire = serializer.Encode(*part);
    DecodeResult decoded = serializer.Decode(typeid(*part), partWire);
    ASSERT_TRUE(decoded.Ok()) << decoded.error;
    EXPECT_EQ(typeid(*decoded.message), typeid(*part));
    EXPECT_EQ(serializer.Encode(*decoded.message), partWire);
    ProtoFactory::Recycle(std::move(decoded.message));
  }
  ProtoFactory::Recycle(std::move(back));
  ProtoFactory::Recycle(std::move(frame));
}

TEST_F(SerializerTest, AnEmbeddedMessageSeenTwiceIsMergedAndTheLastScalarWins) {
  ProtoBufSerializer serializer;
  // cmd_with_frame: server_frame 1, cmd {cmd_id 5}, server_frame 2, cmd {UID 6}.
  const ByteBuffer wire = Bytes({0x08, 1, 0x12, 2, 0x08, 5, 0x08, 2, 0x12, 2, 0x10, 6});
  std::unique_ptr<CmdWithFrame> entry = serializer.Decode<CmdWithFrame>(wire);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->server_frame, 2);
  ASSERT_NE(entry->cmd, nullptr);
  EXPECT_EQ(entry->cmd->cmd_id, 5);
  EXPECT_EQ(entry->cmd->UID, 6u);
  ProtoFactory::Recycle(std::move(entry));
}

// Counts the records a decode takes, so that a failed one can be shown to hand all of them back.
int taken = 0;

TEST_F(SerializerTest, MalformedInputIsRefusedWithItsFaultAndEveryRecordHandedBack) {
  MessageSources counting = MessageSources::Pooled();
  counting.record = [](const std::type_info& type) {
    ++taken;
    return ProtoFactory::Get(type);
  };
  ProtoBufSerializer serializer(counting);
  struct Case {
    const char* name;
    ByteBuffer wire;
    const char* error;
  };
  const Case cases[] = {
      {"truncated varint", Bytes({0x08, 0x80}), "truncated varint at byte 1"},
      {"length past the end", Bytes({0x1A, 0x05, 'a'}), "length runs past the end at byte 1"},
      {"field number 0", Bytes({0x00, 0x01}), "field number out of range at byte 0"},
      {"group", Bytes({0x0B, 0x0C}), "groups are not supported at byte 0"},
      // A frame whose second slot holds a command entry cut short: the fault is placed in the
      // whole input, and the first slot, the broken one and the frame all go back.
      {"nested fault",
       Bytes({0x1A, 0x02, 0x08, 0x01, 0x1A, 0x04, 0x1A, 0x02, 0x08, 0x80}),
       "truncated varint at byte 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProtoFactory::ClearProtoPool();
    BattlePools fresh;
    fresh.Register();
    taken = 0;
    DecodeResult result = serializer.Decode(typeid(Frame), c.wire);
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(result.error, c.error);
    const std::size_t idle = fresh.frames->IdleCount() + fresh.slots->IdleCount() +
                             fresh.cmdsWithFrame->IdleCount() + fresh.cmds->IdleCount();
    EXPECT_EQ(idle, static_cast<std::size_t>(taken));
  }
  EXPECT_FALSE(serializer.Decode(typeid(int), kCmdWire).Ok());
}

}  // namespace
}  // namespace quill::testing
