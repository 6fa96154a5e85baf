// A virtual-clock engine never lets virtual time run ahead of transfers in flight: a slow download
// ends within a few virtual seconds however long the frames are, and a transfer that never ends
// still lets virtual time pass at the pace of real time.
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/RealWork.h"
#include "platform/web/WebRequest.h"
#include "platform_web/TestServer.h"

namespace quill::platform {
namespace {

using testing::TestServer;

class VirtualClockTest : public ::testing::Test {
 protected:
  void TearDown() override { WebRequest::Shutdown(); }

  TestServer server_;
  Engine engine_;
};

TEST_F(VirtualClockTest, ASlowDownloadEndsBeforeVirtualTimeRunsOut) {
  WebRequest request = WebRequest::Get(server_.Url("/slow"));  // about 0.3 s of real time
  EXPECT_EQ(RealWork::Pending(), 1u);
  while (!request.IsDone() && engine_.GetTime().unscaledTime < 30) engine_.RunFrame();
  ASSERT_TRUE(request.IsDone());
  EXPECT_EQ(request.Error(), "");
  EXPECT_EQ(RealWork::Pending(), 0u);
  EXPECT_LT(engine_.GetTime().unscaledTime, 30);
}

TEST_F(VirtualClockTest, ATransferThatNeverEndsStillLetsVirtualTimePass) {
  WebRequest request = WebRequest::Get(server_.Url("/stall"));
  engine_.RunFor(0.5);
  EXPECT_FALSE(request.IsDone());
  EXPECT_GE(engine_.GetTime().unscaledTime, 0.5);
  request.Dispose();
  EXPECT_EQ(RealWork::Pending(), 0u);  // nobody waits for a cancelled transfer
}

}  // namespace
}  // namespace quill::platform
