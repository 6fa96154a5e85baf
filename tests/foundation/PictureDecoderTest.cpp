// The picture decoder's worker: pictures decode with the main thread doing nothing but wait,
// the budget holds before decoding, the PNG to cache carries its note, and stopping ends every
// ticket.
#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <thread>

#include "foundation/PictureDecoder.h"
#include "platform/RealWork.h"
#include "platform/image/ImageCodec.h"
#include "platform_bundle/Fixtures.h"

namespace quill {
namespace {

// Submits encoded pictures to a decoder and checks the results through the tickets it hands back.
// A ticket is polled until done and its result read after that: a decoded image or an error, plus
// the PNG to cache or the reason there is none. The second test destroys the decoder with work
// still queued and checks that the tickets, held by shared pointers, are finished all the same.
std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Waits for the worker alone: nothing on this thread takes part in the decode.
bool AwaitWorker(const PictureDecoder::Ticket& ticket) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ticket.IsDone() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ticket.IsDone();
}

TEST(PictureDecoder, DecodesOnItsWorkerAndMakesTheNotedPngToCache) {
  PictureDecoder decoder;
  auto plain = decoder.Submit({Text(testing::MakeJpeg(6, 4)), std::nullopt, 0});
  auto cached = decoder.Submit({Text(testing::MakePng(3, 2)), "https://a.example/x.png", 1 << 20});
  auto tooLong = decoder.Submit({Text(testing::MakePng(3, 2)), "https://a.example/x.png", 10});
  // At four bytes a pixel, 30000 x 30000 would need 3.6 GB, so the refusal has to come from the
  // claimed size.
  auto huge = decoder.Submit({Text(testing::PngClaiming(30000, 30000)), "https://a.example/h.png", 1 << 20});
  for (const auto& ticket : {plain, cached, tooLong, huge}) ASSERT_TRUE(AwaitWorker(*ticket));

  ASSERT_TRUE(plain->Result().image);
  EXPECT_EQ(plain->Result().image->width, 6);
  // Submitted with no address and a limit of 0: the picture is decoded, but no PNG is made for the
  // cache.
  EXPECT_TRUE(plain->Result().cachePng.empty());

  ASSERT_TRUE(cached->Result().image);
  const std::string& png = cached->Result().cachePng;
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(png.data()), png.size());
  EXPECT_EQ(platform::PngNote(bytes), "https://a.example/x.png");
  EXPECT_EQ(platform::DecodeImage(bytes)->rgba, testing::RgbaPattern(3, 2));

  ASSERT_TRUE(tooLong->Result().image);  // shown, not cached
  EXPECT_TRUE(tooLong->Result().cachePng.empty());
  EXPECT_NE(tooLong->Result().cacheError.find("larger than 10 bytes"), std::string::npos);

  EXPECT_FALSE(huge->Result().image);
  EXPECT_EQ(huge->Result().error.kind, platform::BundleErrorKind::LimitExceeded);
  EXPECT_NE(huge->Result().error.message.find("too large: 30000\u00d730000"), std::string::npos);
}

TEST(PictureDecoder, StoppingEndsEveryTicket) {
  std::vector<std::shared_ptr<PictureDecoder::Ticket>> tickets;
  {
    // The decoder lives in this inner block, so its destructor has returned before the tickets are
    // examined.
    PictureDecoder decoder;
    for (int i = 0; i < 20; ++i) tickets.push_back(decoder.Submit({Text(testing::MakePng(64, 64)), "u", 1 << 20}));
  }
  for (const auto& ticket : tickets) {
    ASSERT_TRUE(ticket->IsDone());
    // Either outcome is allowed, because how many of the 20 pictures finish before the decoder
    // stops depends on timing.
    EXPECT_TRUE(ticket->Result().image || ticket->Result().error.message == "decoder stopped");
  }
  EXPECT_EQ(platform::RealWork::Pending(), 0u);
}

}  // namespace
}  // namespace quill
