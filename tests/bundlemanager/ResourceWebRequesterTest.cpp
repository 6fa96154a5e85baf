// The pooled web requester: pool and sequence numbers, the completion rule, progress, and results
// decoded from responses of a local server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "assetbundles/ResourceWebRequester.h"
#include "foundation/Logger.h"
#include "platform/Engine.h"
#include "platform/bundle/BundleWriter.h"
#include "platform_bundle/Fixtures.h"
#include "support/LogCapture.h"
#include "support/StaticServer.h"

namespace quill {
namespace {

using platform::Routine;

// Advances the requester once per frame, as its owner does, until it is done.
void RunUntilDone(platform::Engine& engine, ResourceWebRequester* requester) {
  // The limit turns a request that never finishes into a failed assertion instead of a hanging
  // test run. A steady clock is used so that changes to the system time cannot move it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!requester->IsDone() && std::chrono::steady_clock::now() < deadline) {
    // Only Update lets the requester notice that its request has ended; running frames alone does
    // not. The frame after it gives waiting routines their chance to resume.
    requester->Update();
    engine.RunFrame();
    // Leaves time for the server and the transfer to make progress instead of spinning through
    // frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(requester->IsDone());
}

// The server takes response bodies as strings, so the image bytes are copied into one.
std::string SmallPng() {
  const auto png = testing::MakePng(2, 2);
  return std::string(png.begin(), png.end());
}

// The pool is process-wide: the test takes what earlier tests left idle first, so that it holds in
// any order and when repeated.
TEST(ResourceWebRequesterTest, PoolReusesTheOldestAndNumbersNewOnes) {
  std::vector<ResourceWebRequester*> leftOver;
  while (ResourceWebRequester::PooledCount() > 0) leftOver.push_back(ResourceWebRequester::Get());
  // With the pool now empty, the next Get has to create a requester, and its number must be one
  // above this count.
  const int32_t before = ResourceWebRequester::CreatedCount();

  ResourceWebRequester* first = ResourceWebRequester::Get();
  EXPECT_EQ(first->Sequence(), before + 1);
  // Start is never called, so the address is not requested; this only gives Dispose a requester
  // that has been initialised.
  first->Init("a", "file:///nowhere");
  first->Dispose();
  // The pool holds only the disposed requester, so this call returns it with its old number. That
  // empties the pool again, and the next call creates number before + 2. Reuse therefore does not
  // raise the created count.
  ResourceWebRequester* again = ResourceWebRequester::Get();
  ResourceWebRequester* second = ResourceWebRequester::Get();
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->Sequence(), before + 1);
  EXPECT_EQ(second->Sequence(), before + 2);
  EXPECT_EQ(ResourceWebRequester::CreatedCount(), before + 2);
  again->Dispose();
  second->Dispose();
  // Hands the drained requesters back, so later tests can reuse them.
  for (ResourceWebRequester* r : leftOver) r->Dispose();
}

TEST(ResourceWebRequesterTest, ProgressAndDoneFollowTheRequest) {
  testing::LogCapture quiet;
  platform::Engine engine;
  testing::StaticServer server;
  server.Put("/Hall_AB/res_version.bytes", "1.0.7");
  ResourceWebRequester* r = ResourceWebRequester::Get();
  r->Init("Hall_AB/res_version.bytes", server.Url("/Hall_AB/res_version.bytes"), true);
  EXPECT_EQ(r->Progress(), 0.0f);
  // Update is also legal before Start and must not mark the requester as done.
  r->Update();
  EXPECT_FALSE(r->IsDone());  // not started: never done
  EXPECT_TRUE(r->MoveNext());
  r->Start();
  RunUntilDone(engine, r);
  EXPECT_EQ(r->Progress(), 1.0f);
  // MoveNext is the opposite of IsDone: true while there is something to wait for, false once the
  // request has ended.
  EXPECT_FALSE(r->MoveNext());
  EXPECT_EQ(r->text(), "1.0.7");
  EXPECT_EQ(r->error(), std::nullopt);
  EXPECT_TRUE(r->noCache());
  r->Dispose();
  EXPECT_EQ(ResourceWebRequester::PooledCount(), 1u);
}

TEST(ResourceWebRequesterTest, FailuresEndTheWaitWithAnError) {
  testing::LogCapture quiet;
  platform::Engine engine;
  testing::StaticServer server;
  // Three ways to fail: a path the server was not given, a file that does not exist, and a scheme
  // that is not supported. Each must still reach the done state, or whoever waits on it would wait
  // forever.
  for (const std::string& url : {server.Url("/missing"), std::string("file:///no/such/file"),
                                 std::string("gopher://x/")}) {
    ResourceWebRequester* r = ResourceWebRequester::Get();
    r->Init("x", url);
    r->Start();
    RunUntilDone(engine, r);
    ASSERT_TRUE(r->error().has_value()) << url;
    EXPECT_FALSE(r->error()->empty());
    EXPECT_EQ(r->assetbundle(), nullptr);
    r->Dispose();
  }
}

TEST(ResourceWebRequesterTest, DecodesABundleAndATextureFromResponses) {
  testing::LogCapture quiet;
  platform::Engine engine;
  testing::StaticServer server;
  platform::BundleWriter writer;
  const std::string script = "print('hi')";
  // The script is stored compressed, so reading its text back also covers decompression.
  writer.Add("Assets/AssetsPackage/Hall/Lua/Main.lua.bytes", platform::AssetType::Bytes,
             std::vector<uint8_t>(script.begin(), script.end()), platform::Compression::Zstd);
  auto bundleBytes = writer.Finish();
  ASSERT_TRUE(bundleBytes);
  server.Put("/hall/lua.assetbundle", std::string(bundleBytes->begin(), bundleBytes->end()));
  server.Put("/icon.png", SmallPng());
  // This download succeeds as a transfer; the failure appears only when the body is decoded as a
  // bundle.
  server.Put("/garbage.assetbundle", "definitely not a bundle");

  ResourceWebRequester* bundle = ResourceWebRequester::Get();
  bundle->Init("hall/lua.assetbundle", server.Url("/hall/lua.assetbundle"));
  bundle->Start();
  ResourceWebRequester* image = ResourceWebRequester::Get();
  image->Init("icon", server.Url("/icon.png"), true);
  image->Start();
  ResourceWebRequester* garbage = ResourceWebRequester::Get();
  garbage->Init("garbage", server.Url("/garbage.assetbundle"));
  garbage->Start();
  // All three requests were started before the first wait, so they overlap. Each call advances
  // only its own requester, which is why each of them needs a call before its result is read.
  RunUntilDone(engine, bundle);
  RunUntilDone(engine, image);
  RunUntilDone(engine, garbage);

  auto decoded = bundle->assetbundle();
  ASSERT_NE(decoded, nullptr);
  auto asset = decoded->Load<platform::BytesAsset>("Assets/AssetsPackage/Hall/Lua/Main.lua.bytes");
  ASSERT_TRUE(asset);
  EXPECT_EQ((*asset)->Text(), script);
  auto texture = image->texture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Width(), 2);
  EXPECT_EQ(texture->Height(), 2);
  // Clears earlier records so that the count below covers only the failed bundle decode. The
  // texture is asked for after the count, so it cannot add to it.
  LoggerInspection::Reset();
  EXPECT_EQ(garbage->assetbundle(), nullptr);
  EXPECT_EQ(LoggerInspection::ErrorList().size(), 1u);
  EXPECT_EQ(garbage->texture(), nullptr);
}

// Writes the frame number through the pointer only after the wait, so the target must outlive the
// suspended routine.
Routine WaitFor(ResourceWebRequester* requester, int* resumedOnFrame) {
  co_await *requester;
  *resumedOnFrame = static_cast<int>(platform::Engine::Current().GetTime().frameCount);
}

TEST(ResourceWebRequesterTest, ARoutineWaitsUntilTheOwnerFindsItDone) {
  testing::LogCapture quiet;
  platform::Engine engine;
  struct Owner : platform::Component {};
  // A routine is started on a component, so the test needs an object in the scene to carry it.
  auto* owner = engine.GetScene().CreateObject("Owner")->AddComponent<Owner>();
  testing::StaticServer server;
  server.Put("/f", "x");
  ResourceWebRequester* r = ResourceWebRequester::Get();
  r->Init("f", server.Url("/f"));
  r->Start();
  int resumed = -1;
  owner->StartRoutine(WaitFor(r, &resumed));
  // Nobody advances the requester: the routine keeps waiting, whatever the network does.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  engine.RunFrames(5);
  EXPECT_EQ(resumed, -1);
  RunUntilDone(engine, r);
  // One more frame, in case the routine had not yet resumed in the frame that followed the last
  // Update.
  engine.RunFrame();
  // Five frames had already run while the value was still -1, so a resume has to carry a higher
  // frame number.
  EXPECT_GT(resumed, 5);
}

}  // namespace
}  // namespace quill
