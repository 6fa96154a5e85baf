// The picture cache against a local HTTP server: the cache key, network then memory then disk
// after a restart, damaged cache files, bad downloads, and the in-flight rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "assetbundles/AssetBundleManager.h"
#include "foundation/Logger.h"
#include "foundation_web/EchoServer.h"
#include "foundation_web/FrameLoop.h"
#include "media/AsyncImageDownload.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/bundle/Texture.h"
#include "platform/image/ImageCodec.h"
#include "platform/ui/PictureWidget.h"
#include "platform_bundle/Fixtures.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using platform::PictureWidget;
using platform::Ref;

// Checks the picture cache by calling SetAsyncImage on new widgets and comparing three things:
// callback counts, the files in the cache folder and the number of requests the local server saw.
// The request count tells a download from a hit in memory or on disk. The fixture owns the engine,
// the persistent folder and the server; a restart replaces the engine but keeps the other two, so
// what survives it must have come from disk. Tests wait by stepping frames until the callback has
// run and pending file writes are finished.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& file, const std::string& contents) {
  std::ofstream(file, std::ios::binary) << contents;
}

// Named after the running test and emptied on entry, so tests do not see each other's cache files
// and a repeated run starts without any.
fs::path Scratch() {
  const char* root = std::getenv("QUILL_TEST_TMP");
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::path folder = fs::path(root != nullptr ? root : "/tmp/quill-test") / "image" / test->name();
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

TEST(AsyncImageDownloadKeyTest, KnownAddressesKeepTheirKeys) {
  const struct {
    std::string url;
    int32_t key;
  } cases[] = {
      {"abc", 1099313834},
      {"", 371857150},
      {"a", 372029373},
      {"ab", 1093630535},
      {"https://cdn.example.com/avatar/1001.png", 891852743},
      {"http://127.0.0.1:8080/a.png?size=64", -2103400997},
      {"https://img.example.org/头像/😀.jpg", 1426054905},  // surrogate pair included
      {std::string("abc\0def", 7), 1099313834},             // a NUL ends the text
  };
  // The key picks the cache file, so a changed result would leave pictures already on disk
  // unfound. The last case has the key of "abc": the text after the NUL does not count.
  for (const auto& c : cases) EXPECT_EQ(AsyncImageDownload::CacheKey(c.url), c.key) << c.url;
}

class AsyncImageDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoggerInspection::Reset();
    // Set before Restart(), which builds the engine from these paths.
    paths.persistentRoot = Scratch();
    Restart();
  }
  void TearDown() override {
    engine.reset();
    LoggerInspection::Reset();
  }

  // A new run over the same persistent folder: nothing in memory.
  void Restart() {
    // The old engine is destroyed before the new one is built. Without this line, the assignment
    // below would construct the second engine while the first was still alive.
    engine.reset();
    engine = std::make_unique<platform::Engine>(nullptr, paths);
    // Fetched again for the new engine; a pointer kept from before the restart must not be used.
    cache = &AsyncImageDownload::Instance();
  }
  Ref<PictureWidget> NewPicture() {
    return engine->GetScene().CreateObject("Avatar")->AddComponent<PictureWidget>();
  }
  // Counts callbacks and checks their arguments.
  AsyncImageDownload::Callback Counter(int& calls, Ref<PictureWidget> image, std::string url) {
    // `calls` is captured by reference, so the caller's counter has to outlive the callback. The
    // picture and address are captured by value.
    return [&calls, image, url](PictureWidget* got, const std::string& gotUrl) {
      EXPECT_EQ(got, image.Get());
      EXPECT_EQ(gotUrl, url);
      ++calls;
    };
  }
  bool Settle(const std::function<bool()>& done) {
    // Waiting for the writes as well lets a test read the cache file, or restart, as soon as this
    // returns true.
    return testing::RunUntil(*engine, [&] { return done() && cache->PendingWrites() == 0; });
  }
  fs::path FileOf(const std::string& url) const {
    return cache->CacheFile(AsyncImageDownload::CacheKey(url));
  }

  testing::LogCapture log;
  platform::Paths paths;
  std::unique_ptr<platform::Engine> engine;
  AsyncImageDownload* cache = nullptr;
  // Kept across Restart(), so the request counts add up over all runs within a test.
  testing::EchoServer server;
};

TEST_F(AsyncImageDownloadTest, NetworkThenMemoryThenDiskAfterARestart) {
  server.Put("/avatar.jpg", Text(testing::MakeJpeg(6, 4)));
  const std::string url = server.Url("/avatar.jpg");
  EXPECT_EQ(cache->path(), paths.persistentRoot.string() + "/ImageCache/");
  EXPECT_TRUE(fs::is_directory(cache->path()));

  // From the network: shown, cached as a PNG under its key.
  auto first = NewPicture();
  int calls = 0;
  cache->SetAsyncImage(url, first, Counter(calls, first, url));
  // A download never completes inside the call; the count rises while frames run.
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(Settle([&] { return calls == 1; }));
  ASSERT_NE(first->Sprite(), nullptr);
  EXPECT_EQ(first->Sprite()->Width(), 6);
  EXPECT_EQ(first->Sprite()->Height(), 4);
  const fs::path file = FileOf(url);
  EXPECT_EQ(file.extension(), ".txt");
  const std::string saved = ReadFile(file);
  const std::span<const uint8_t> savedBytes(reinterpret_cast<const uint8_t*>(saved.data()), saved.size());
  ASSERT_TRUE(platform::IsPng(savedBytes));
  auto decoded = platform::DecodeImage(savedBytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->rgba, std::vector<uint8_t>(first->Sprite()->Pixels().begin(),
                                                first->Sprite()->Pixels().end()));

  // From memory, within the call: the same sprite.
  auto second = NewPicture();
  int memoryCalls = 0;
  cache->SetAsyncImage(url, second, Counter(memoryCalls, second, url));
  EXPECT_EQ(memoryCalls, 1);
  EXPECT_EQ(second->Sprite(), first->Sprite());
  EXPECT_EQ(server.Requests("/avatar.jpg"), 1);

  // After a restart, from the file.
  Restart();
  auto third = NewPicture();
  int diskCalls = 0;
  cache->SetAsyncImage(url, third, Counter(diskCalls, third, url));
  EXPECT_EQ(diskCalls, 0);
  EXPECT_TRUE(AssetBundleManager::Instance().CheckWebRequesterExist("file://" + file.string()));
  ASSERT_TRUE(Settle([&] { return diskCalls == 1; }));
  ASSERT_NE(third->Sprite(), nullptr);
  EXPECT_EQ(third->Sprite()->Width(), 6);
  // Still the single request from before the restart.
  EXPECT_EQ(server.Requests("/avatar.jpg"), 1);
  EXPECT_EQ(cache->CachedCount(), 1u);
  EXPECT_TRUE(LoggerInspection::ErrorList().empty());
}

TEST_F(AsyncImageDownloadTest, AnUnusableCacheFileIsDroppedAndFetchedAgain) {
  const std::string png = Text(testing::MakePng(3, 3));
  server.Put("/a.png", png);
  const std::string url = server.Url("/a.png");
  // What the cache itself would write for this address: the PNG with the address as its note.
  // Cutting off the last 20 bytes gives a file that begins correctly but is incomplete.
  const std::string noted = Text(*platform::WithPngNote(testing::MakePng(3, 3), url));
  const std::string cases[] = {
      noted.substr(0, noted.size() - 20),  // this address's, cut short
      Text(testing::MakeJpeg(3, 3)),       // a picture, but not what the cache writes
      "not a picture at all",
      "",
  };
  int fetched = 0;
  for (const std::string& damaged : cases) {
    Restart();
    WriteFile(FileOf(url), damaged);
    auto picture = NewPicture();
    int calls = 0;
    cache->SetAsyncImage(url, picture, Counter(calls, picture, url));
    ASSERT_TRUE(Settle([&] { return calls == 1; }));
    EXPECT_NE(picture->Sprite(), nullptr);
    // The server keeps counting over the restarts, so the expected total grows by one per case: 1,
    // 2, 3, 4.
    EXPECT_EQ(server.Requests("/a.png"), ++fetched);
    const std::string rewritten = ReadFile(FileOf(url));
    EXPECT_TRUE(platform::DecodeImage(std::span<const uint8_t>(
                    reinterpret_cast<const uint8_t*>(rewritten.data()), rewritten.size())));
    EXPECT_TRUE(testing::Logged("is unusable"));
    // Cleared so that the next case cannot pass on this one's log record.
    LoggerInspection::Reset();
  }
}

TEST_F(AsyncImageDownloadTest, BadDownloadsShowNothingWriteNothingAndCallNothing) {
  server.Put("/text.png", "this is not a picture");
  // One byte over the limit, the smallest body that must be refused.
  server.Put("/big.png", std::string(AsyncImageDownload::MAX_IMAGE_BYTES + 1, 'x'));
  server.Put("/huge.png", Text(testing::PngClaiming(30000, 30000)));
  server.Put("/wide.png", Text(testing::PngClaiming(8192, 8192)));
  struct Case {
    std::string url;
    std::string logged;  // part of the error record; empty: nothing requested, nothing said
  };
  const Case cases[] = {
      {server.Url("/missing.png"), "HTTP 404"},
      {server.Url("/status/500"), "HTTP 500"},
      {server.Url("/text.png"), "is not a PNG or JPEG picture"},
      {server.Url("/big.png"), "response too large: more than 8388608 bytes"},
      {server.Url("/huge.png"), "is refused: too large: 30000\u00d730000"},
      {server.Url("/wide.png"), "is refused: too large: 8192\u00d78192"},
      {"file:///etc/hostname", "is not an http or https address"},
      {"ftp://127.0.0.1/a.png", "is not an http or https address"},
      {"", ""},
  };
  for (const Case& c : cases) {
    LoggerInspection::Reset();
    auto picture = NewPicture();
    int calls = 0;
    cache->SetAsyncImage(c.url, picture, Counter(calls, picture, c.url));
    // The empty address logs nothing, so there is no record to wait for; the frames below are its
    // whole check.
    if (!c.logged.empty()) {
      ASSERT_TRUE(Settle([&] { return testing::Logged(c.logged); })) << c.url;
    }
    // Extra frames give a late callback or file write the chance to show up before the checks.
    testing::RunFramesSlowly(*engine, 3);
    EXPECT_EQ(calls, 0) << c.url;
    EXPECT_EQ(picture->Sprite(), nullptr) << c.url;
    EXPECT_TRUE(fs::is_empty(cache->path())) << c.url;
  }
  EXPECT_EQ(cache->CachedCount(), 0u);
  cache->SetAsyncImage(server.Url("/a.png"), nullptr, nullptr);  // no picture: nothing
  EXPECT_EQ(server.Requests("/a.png"), 0);
}

// Two addresses of this server whose cache keys are the same, found by trying paths in turn.
std::pair<std::string, std::string> CollidingPaths(const testing::EchoServer& server) {
  // Maps a key to the first path number that produced it. The key covers the whole address,
  // including a port that is chosen when the server starts, so a colliding pair cannot be written
  // down in advance. If keys spread evenly over 32 bits, the first collision is expected after
  // roughly 82,000 paths, far below the bound of 4,000,000.
  std::unordered_map<int32_t, int> seen;
  for (int n = 0; n < 4'000'000; ++n) {
    const std::string path = "/u/" + std::to_string(n) + ".png";
    // emplace leaves an existing entry alone, so on a collision `at` still holds the earlier
    // number and `n` is the later one.
    auto [at, fresh] = seen.emplace(AsyncImageDownload::CacheKey(server.Url(path)), n);
    if (!fresh) return {"/u/" + std::to_string(at->second) + ".png", path};
  }
  ADD_FAILURE() << "no two addresses share a key";
  return {};
}

TEST_F(AsyncImageDownloadTest, TwoAddressesWithOneKeyNeverShowEachOthersPicture) {
  const auto [pathA, pathB] = CollidingPaths(server);
  ASSERT_FALSE(pathA.empty());
  const std::string a = server.Url(pathA);
  const std::string b = server.Url(pathB);
  ASSERT_EQ(AsyncImageDownload::CacheKey(a), AsyncImageDownload::CacheKey(b));
  server.Put(pathA, Text(testing::MakePng(2, 2)));
  server.Put(pathB, Text(testing::MakeJpeg(5, 3)));
  // Shows `url` in a new picture and returns its width; the server's request count says where
  // it came from.
  auto show = [&](const std::string& url) {
    auto picture = NewPicture();
    int calls = 0;
    cache->SetAsyncImage(url, picture, Counter(calls, picture, url));
    EXPECT_TRUE(Settle([&] { return calls == 1; })) << url;
    return picture->Sprite() ? picture->Sprite()->Width() : 0;
  };

  // The sizes tell the pictures apart: width 2 is a's, width 5 is b's, and 0 means nothing was
  // shown.
  EXPECT_EQ(show(a), 2);
  EXPECT_EQ(show(b), 5);  // not a's from memory
  EXPECT_EQ(server.Requests(pathB), 1);
  EXPECT_EQ(show(a), 2);  // the file holds b's now: fetched again
  EXPECT_EQ(server.Requests(pathA), 2);

  // The next run: the file holds a's picture, which b does not take.
  Restart();
  // Both addresses share one file, and a's second download wrote it last, so b has to go to the
  // server again.
  EXPECT_EQ(show(b), 5);
  EXPECT_EQ(server.Requests(pathB), 2);
  EXPECT_EQ(show(b), 5);  // and now from memory
  EXPECT_EQ(server.Requests(pathB), 2);

  // A file that names no address (an older shell's) is fetched again too.
  Restart();
  WriteFile(FileOf(a), Text(testing::MakePng(7, 7)));
  EXPECT_EQ(show(a), 2);
  EXPECT_EQ(server.Requests(pathA), 3);
  Restart();
  EXPECT_EQ(show(a), 2);  // from its file, which holds its address now
  EXPECT_EQ(server.Requests(pathA), 3);
  // A file that belongs to another address, or names none, is replaced without an error record,
  // unlike the damaged files in the test above.
  EXPECT_TRUE(LoggerInspection::ErrorList().empty());
}

TEST_F(AsyncImageDownloadTest, MemoryKeepsThePicturesUsedLastWithinItsBudget) {
  EXPECT_EQ(AsyncImageDownload::MAX_CACHED_BYTES, int64_t{128} << 20);
  // 2 pictures x 4 x 4 pixels x 4 bytes = 128 bytes.
  cache->SetMemoryBudget(2 * 4 * 4 * 4);  // two pictures of 4x4
  std::vector<std::string> urls;
  for (const char* path : {"/a.png", "/b.png", "/c.png"}) {
    server.Put(path, Text(testing::MakePng(4, 4)));
    urls.push_back(server.Url(path));
  }
  // From memory when `fromMemory`, else from the file (nothing more from the server).
  auto show = [&](const std::string& url, bool fromMemory) {
    auto picture = NewPicture();
    int calls = 0;
    cache->SetAsyncImage(url, picture, Counter(calls, picture, url));
    // A memory hit runs the callback inside SetAsyncImage, so the count is already 1 here; a
    // picture read from file or network still has 0.
    EXPECT_EQ(calls == 1, fromMemory) << url;
    EXPECT_TRUE(Settle([&] { return calls == 1; })) << url;
  };
  show(urls[0], false);
  show(urls[1], false);
  show(urls[0], true);   // a is used last now
  // The order of use is now b, a. Adding c would make 192 bytes, so b goes and a and c remain at
  // 128.
  show(urls[2], false);  // b, used longest ago, makes room
  EXPECT_EQ(cache->CachedCount(), 2u);
  EXPECT_EQ(cache->CachedBytes(), 2 * 4 * 4 * 4);
  show(urls[0], true);
  show(urls[1], false);  // from its file
  // The one request is b's first download; its return after being dropped came from disk.
  EXPECT_EQ(server.Requests("/b.png"), 1);

  cache->SetMemoryBudget(0);
  EXPECT_EQ(cache->CachedCount(), 0u);
  EXPECT_EQ(cache->CachedBytes(), 0);
}

TEST_F(AsyncImageDownloadTest, OneRequestPerAddressAndOnlyLivePicturesAreFilled) {
  server.Put("/a.png", Text(testing::MakePng(2, 2)));
  server.Put("/b.png", Text(testing::MakePng(2, 2)));
  const std::string a = server.Url("/a.png");
  const std::string b = server.Url("/b.png");
  auto first = NewPicture();
  auto second = NewPicture();
  auto gone = NewPicture();
  int firstCalls = 0;
  int secondCalls = 0;
  int goneCalls = 0;
  cache->SetAsyncImage(a, first, Counter(firstCalls, first, a));
  cache->SetAsyncImage(a, second, Counter(secondCalls, second, a));  // in flight: dropped
  cache->SetAsyncImage(b, gone, Counter(goneCalls, gone, b));
  // Destroyed while its download is under way, so the answer arrives for a picture that no longer
  // exists.
  engine->Destroy(&gone->Object());
  ASSERT_TRUE(Settle([&] {
    // b has no callback to wait for, so the end of its web requester marks the download as
    // handled.
    return firstCalls == 1 && !AssetBundleManager::Instance().CheckWebRequesterExist(b);
  }));
  testing::RunFramesSlowly(*engine, 3);
  EXPECT_EQ(secondCalls, 0);
  EXPECT_EQ(second->Sprite(), nullptr);
  EXPECT_EQ(goneCalls, 0);
  EXPECT_EQ(server.Requests("/a.png"), 1);
  EXPECT_FALSE(fs::exists(FileOf(b)));  // skipped: nothing written for a destroyed picture
  EXPECT_EQ(cache->CachedCount(), 1u);
}

TEST_F(AsyncImageDownloadTest, AThrowingCallbackIsLogged) {
  server.Put("/a.png", Text(testing::MakePng(2, 2)));
  auto picture = NewPicture();
  int calls = 0;
  auto boom = [&](PictureWidget*, const std::string&) {
    // Counted before the throw, so the count proves the callback ran although it never returned
    // normally.
    ++calls;
    throw std::runtime_error("boom");
  };
  cache->SetAsyncImage(server.Url("/a.png"), picture, boom);
  ASSERT_TRUE(Settle([&] { return calls == 1; }));
  // This callback throws inside the call itself; the test reaching the next line shows that the
  // exception does not escape to the caller.
  cache->SetAsyncImage(server.Url("/a.png"), picture, boom);  // from memory
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(testing::Logged("AsyncImageDownload callback got exception boom"));
  EXPECT_NE(picture->Sprite(), nullptr);
}

}  // namespace
}  // namespace quill
