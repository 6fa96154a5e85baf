// Fifty devices through a real caching edge while a new version is published at the origin.
//
// The origin is `quill serve` over a server folder that quill-pack fills; the edge is varnishd
// (CachingEdge.h) keeping every answer, 404s too, for kTtl from its own fetch. The edge's clocks
// are staggered on purpose, as a CDN's are: the signature beside the list is fetched first and the
// list half a TTL later, so for half a TTL after the publish the edge hands out the old list next
// to the new "<list>.sig". Devices (`quill run`, each with its own persistent folder, a few at a
// time) start one after another from before the publish until each has started once after every
// copy the edge held from before the publish has expired. Every start must end on one whole
// version (scripts, text and picture of the same one) without a dialog, no device may go back to
// the older version, and every start after the TTL must run the new one.
//
// The TTL is 10 s rather than a CDN's minutes: what the shell must survive is the mix of copies
// with their own clocks (and cached 404s), which the stagger makes happen within any TTL; a short
// one keeps the test's wall time near half a minute. Nothing here races the machine's speed: the
// test waits for the edge's clock, and the verdicts hold for any order in which devices run.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/CachingEdge.h"
#include "app/QuillProcess.h"
#include "platform_bundle/Fixtures.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::Has;
using testing::Quoted;
using testing::Ran;
using testing::Serve;
using testing::Shell;

constexpr int kDevices = 50;
constexpr int kAtOnce = 3;
constexpr std::chrono::seconds kTtl(10);
const std::string kList = "/version/version_android_1.0.0.json";

// What one start of a device showed.
struct Start {
  int device = 0;
  Clock::time_point began, ended;
  int status = -1;
  std::string version;  // the content its main script reported, empty when none started
  bool whole = false;   // its text and picture are that version's too
  bool dialog = false;
  std::string output;
};

// The version the run's main script started on, with its text and picture checked against it.
Start Judge(int device, Clock::time_point began, const Ran& ran) {
  Start start{device, began, Clock::now(), ran.status, {}, false, Has(ran, "network dialog"), ran.output};
  const std::string marker = "Hall.GameMain: content ";
  if (const size_t at = ran.output.find(marker); at != std::string::npos) {
    const size_t from = at + marker.size();
    start.version = ran.output.substr(from, ran.output.find(' ', from) - from);
  }
  const bool newer = start.version == "1.0.1";
  start.whole = !start.version.empty() &&
                Has(ran, "Hall/Texts/welcome.txt is \"Welcome to the Quill demo, version " + start.version) &&
                Has(ran, std::string("Hall/Textures/banner.png is a ") + (newer ? "96x48" : "48x24") + " picture");
  return start;
}

class EdgeCacheTest : public ::testing::Test {
 public:
  void SetUp() override {
    if (testing::CachingEdge::Executable().empty()) {
      GTEST_SKIP() << "varnishd is not installed, so the caching edge test did not run; scripts/setup.sh "
                      "installs Debian's varnish package";
    }
    root = testing::FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(testing::LayOutDemoSources(root));
    ASSERT_EQ(Pack("--assets " + Quoted(root / "v1") + " --out " + Quoted(root / "package") + " --res-version 1.0.0")
                  .status,
              0);
    testing::TrustDemoKey(root);
  }

  Ran Pack(const std::string& rest) const {
    const Ran ran = Shell(std::string(QUILL_PACK_EXE) + " build --app-version 1.0.0 --sign " +
                          Quoted(root / "demo.key") + " --server-root " + Quoted(root / "server") + " " + rest);
    EXPECT_EQ(ran.status, 0) << ran.output;
    return ran;
  }

  Ran Launch(int device, int edgePort) const {
    const fs::path home = root / "devices" / std::to_string(device);
    return Shell(std::string(QUILL_EXE) + " run --packaged-root " + Quoted(root / "package") + " --persistent-root " +
                 Quoted(home / "persistent") + " --cache " + Quoted(home / "cache") +
                 " --update-root http://127.0.0.1:" + std::to_string(edgePort) +
                 "/ --network-dialog quit --virtual-clock --seconds 60");
  }

  fs::path root;
};

// Hands out devices round-robin, never one that is still running, until each has begun a start at
// or after the deadline (once one is set).
class Devices {
 public:
  std::optional<std::pair<int, Clock::time_point>> Next() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (Done()) return std::nullopt;
      for (int tried = 0; tried < kDevices; ++tried) {
        const int device = next_++ % kDevices;
        if (busy_[device]) continue;
        busy_[device] = true;
        const Clock::time_point now = Clock::now();
        if (deadline_ && now >= *deadline_) late_[device] = true;
        return std::make_pair(device, now);
      }
      changed_.wait(lock);
    }
  }
  void Finish(Start start) {
    std::lock_guard lock(mutex_);
    busy_[start.device] = false;
    starts_.push_back(std::move(start));
    changed_.notify_all();
  }
  // Waits until `count` starts have ended.
  void AwaitStarts(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return starts_.size() >= count; });
  }
  void SetDeadline(Clock::time_point deadline) {
    std::lock_guard lock(mutex_);
    deadline_ = deadline;
  }
  // Ends the runs early (the test's own time limit).
  void Abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    changed_.notify_all();
  }
  std::vector<Start> Starts() {
    std::lock_guard lock(mutex_);
    return starts_;
  }

 private:
  bool Done() const {
    return abandoned_ || (deadline_ && std::all_of(late_.begin(), late_.end(), [](bool late) { return late; }));
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int next_ = 0;
  std::vector<bool> busy_ = std::vector<bool>(kDevices, false);
  std::vector<bool> late_ = std::vector<bool>(kDevices, false);
  std::optional<Clock::time_point> deadline_;
  bool abandoned_ = false;
  std::vector<Start> starts_;
};

TEST_F(EdgeCacheTest, FiftyDevicesThroughTheEdgeEachRunOneWholeVersionWithoutADialogAndAreCurrentOnceTheTtlPasses) {
  Serve origin(root / "server");
  ASSERT_GT(origin.Port(), 0);
  testing::CachingEdge edge(root / "edge", origin.Port(), static_cast<int>(kTtl.count()));
  ASSERT_GT(edge.Port(), 0) << testing::Text(root / "edge/varnishd.log");
  httplib::Client client("127.0.0.1", edge.Port());

  // 1. The edge's clocks: the signature beside the list now, and a probe that is missing.
  const Clock::time_point signatureFetched = Clock::now();
  ASSERT_TRUE(client.Get((kList + ".sig").c_str()));
  const auto probe = client.Get("/probe.txt");
  ASSERT_TRUE(probe);
  ASSERT_EQ(probe->status, 404);
  std::this_thread::sleep_until(signatureFetched + kTtl / 2);
  // The edge keeps a 404 although the file has come since.
  testing::WriteFile(root / "server/probe.txt", "here now");
  const auto again = client.Get("/probe.txt");
  ASSERT_TRUE(again);
  if (Clock::now() < signatureFetched + kTtl - std::chrono::seconds(1)) {
    EXPECT_EQ(again->status, 404);
  }

  // 2. Devices start, a few at a time; the first of them brings the list into the edge.
  Devices devices;
  std::vector<std::thread> workers;
  for (int i = 0; i < kAtOnce; ++i) {
    workers.emplace_back([&] {
      while (auto next = devices.Next()) devices.Finish(Judge(next->first, next->second, Launch(next->first, edge.Port())));
    });
  }
  // 3. Once every device has started on 1.0.0, 1.0.1 is published while they go on.
  devices.AwaitStarts(kDevices);
  const Clock::time_point publishBegan = Clock::now();
  Pack("--assets " + Quoted(root / "v2") + " --res-version 1.0.1");
  const Clock::time_point published = Clock::now();
  // 4. Every copy the edge fetched before that has expired a TTL later (with two seconds for an
  //    answer the origin read before the publish and the edge received after it).
  const Clock::time_point current = published + kTtl + std::chrono::seconds(2);
  devices.SetDeadline(current);
  // (A bound on the test's own time: far beyond what the starts need on any machine.)
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    const auto limit = current + std::chrono::minutes(5);
    while (!finished && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!finished) devices.Abandon();
  });
  for (std::thread& worker : workers) worker.join();
  finished = true;
  watchdog.join();

  // 5. The verdicts and the figures.
  const std::vector<Start> starts = devices.Starts();
  std::map<std::string, int> versions;
  std::vector<std::optional<Clock::duration>> toCurrent(kDevices);
  std::vector<std::string> lastVersion(kDevices);
  int dialogs = 0, oldAfterPublish = 0, lateStarts = 0;
  std::vector<Start> byEnd = starts;
  std::sort(byEnd.begin(), byEnd.end(), [](const Start& a, const Start& b) { return a.ended < b.ended; });
  // Each fault is counted, and the first start that shows it is printed.
  std::map<std::string, int> faults;
  std::map<std::string, std::string> firstOf;
  const auto fault = [&](bool happened, const std::string& what, const Start& start) {
    if (!happened) return;
    if (faults[what]++ == 0) firstOf[what] = "device " + std::to_string(start.device) + ":\n" + start.output;
  };
  for (const Start& start : byEnd) {
    ++versions[start.version.empty() ? "none" : start.version];
    dialogs += start.dialog ? 1 : 0;
    fault(start.status != 0, "a start failed", start);
    fault(!start.whole, "a start ran no whole version", start);
    fault(start.dialog, "a dialog was shown", start);
    fault(lastVersion[start.device] == "1.0.1" && start.version == "1.0.0", "a device went back to 1.0.0", start);
    if (!start.version.empty()) lastVersion[start.device] = start.version;
    if (start.began >= current) {
      ++lateStarts;
      fault(start.version != "1.0.1", "a start after the TTL did not run 1.0.1", start);
    }
    if (start.began >= published && start.version == "1.0.0") ++oldAfterPublish;
    if (start.version == "1.0.1" && !toCurrent[start.device]) toCurrent[start.device] = start.ended - published;
  }
  for (const auto& [what, count] : faults) ADD_FAILURE() << what << " (" << count << " times); the first:\n" << firstOf[what];
  EXPECT_GE(lateStarts, kDevices);
  Clock::duration slowest{};
  int currentDevices = 0;
  for (const auto& time : toCurrent) {
    if (!time) continue;
    ++currentDevices;
    slowest = std::max(slowest, *time);
  }
  EXPECT_EQ(currentDevices, kDevices);
  const auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  std::string seen;
  for (const auto& [version, count] : versions) seen += " " + version + " x" + std::to_string(count);
  std::cout << "edge figures: TTL " << kTtl.count() << " s, " << kDevices << " devices, " << starts.size()
            << " starts, versions seen:" << seen << ", dialogs shown " << dialogs << ", starts on 1.0.0 after the "
            << "publish " << oldAfterPublish << ", publish took " << ms(published - publishBegan)
            << " ms, every device current " << ms(slowest) << " ms after the publish (" << currentDevices << "/"
            << kDevices << " current)\n";
  RecordProperty("starts", static_cast<int>(starts.size()));
  RecordProperty("dialogs", dialogs);
  RecordProperty("time_to_current_ms", static_cast<int>(ms(slowest)));
}

}  // namespace
}  // namespace quill
