// Writes on worker threads: every job lands whole or not at all, a refused check leaves the old
// file, and stopping the writer drops only what has not started.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "files/Scratch.h"
#include "foundation/BackgroundWriter.h"
#include "platform/Engine.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::Contents;
using Ticket = std::shared_ptr<const BackgroundWriter::Ticket>;

// Polls for at most 20 seconds, so a lost job fails the test instead of hanging it. The ASSERT
// returns from this helper only: the calling test carries on after a failure.
void WaitFor(const Ticket& ticket) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ticket->IsDone() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(ticket->IsDone());
}

TEST(BackgroundWriterTest, JobsLandWholeOrLeaveTheOldFile) {
  const fs::path dir = testing::ScratchFolder();
  testing::Put(dir / "kept.bin", "old");
  testing::Put(dir / "file", "a file, not a folder");
  BackgroundWriter writer(4);
  std::vector<Ticket> written;
  // Forty jobs on four workers share three folders that don't exist yet, so workers may create the
  // same folder at once. Length and letter together identify a job: 1 and 27 both write 'b', but
  // 65537 and 65563 times.
  for (int i = 0; i < 40; ++i) {
    written.push_back(writer.Submit(
        {(dir / "deep" / std::to_string(i % 3) / (std::to_string(i) + ".bin")).string(),
         std::string(64 * 1024 + static_cast<size_t>(i), static_cast<char>('a' + i % 26)),
         [](std::string_view contents) { return contents.empty() ? "empty" : ""; }}));
  }
  // The text a check returns becomes the ticket's error, and an empty text accepts the contents.
  const Ticket refused = writer.Submit({(dir / "kept.bin").string(), "new",
                                        [](std::string_view) { return std::string("digest differs"); }});
  // "file" is a regular file, so no folder of that name can be made for inside.bin. Only a
  // non-empty error is expected, as its wording may depend on the system.
  const Ticket unwritable = writer.Submit({(dir / "file/inside.bin").string(), "x", nullptr});
  const Ticket noPath = writer.Submit({"", "x", nullptr});

  for (int i = 0; i < 40; ++i) {
    WaitFor(written[static_cast<size_t>(i)]);
    EXPECT_EQ(written[static_cast<size_t>(i)]->Error(), "") << i;
    EXPECT_EQ(Contents(dir / "deep" / std::to_string(i % 3) / (std::to_string(i) + ".bin")),
              std::string(64 * 1024 + static_cast<size_t>(i), static_cast<char>('a' + i % 26)));
  }
  WaitFor(refused);
  EXPECT_EQ(refused->Error(), "digest differs");
  EXPECT_EQ(Contents(dir / "kept.bin"), "old");
  WaitFor(unwritable);
  EXPECT_NE(unwritable->Error(), "");
  WaitFor(noPath);
  EXPECT_EQ(noPath->Error(), "no path to write to");
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();  // no temporary file outlives a job
  }
}

TEST(BackgroundWriterTest, StoppingDropsWaitingJobsAndFinishesTheRunningOne) {
  const fs::path dir = testing::ScratchFolder();
  // With a single worker, the second job has to queue behind the first, whose check blocks until
  // released.
  auto writer = std::make_unique<BackgroundWriter>(1);
  std::atomic<bool> running{false};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const Ticket first = writer->Submit({(dir / "first").string(), "1", [&](std::string_view) {
                                         running = true;
                                         released.wait();
                                         return std::string();
                                       }});
  const Ticket second = writer->Submit({(dir / "second").string(), "2", nullptr});
  while (!running) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // Destroying the writer waits for the running job, which ends only after the release below; done
  // on this thread, it would never return.
  std::thread stopper([&] { writer.reset(); });
  WaitFor(second);  // dropped at once, while the first job still runs
  EXPECT_EQ(second->Error(), "writer stopped");
  // EXPECT rather than ASSERT matters here: returning before the join would destroy a joinable
  // thread and end the process.
  EXPECT_FALSE(first->IsDone());
  // Released only once the second job has been dropped; any earlier, the worker could finish the
  // first job and start the second.
  release.set_value();
  stopper.join();
  // Needs no wait, since the join means the writer is gone and its running job has ended. The
  // tickets are shared pointers and remain readable.
  ASSERT_TRUE(first->IsDone());
  EXPECT_EQ(first->Error(), "");
  EXPECT_EQ(Contents(dir / "first"), "1");
  EXPECT_FALSE(fs::exists(dir / "second"));
}

}  // namespace
}  // namespace quill

namespace quill {
namespace {

// A virtual-clock frame loop polling a ticket sees the job end before virtual time runs out, however
// slow the check on the worker is.
TEST(BackgroundWriterTest, AVirtualClockWaitsForAJobInsteadOfRunningPastIt) {
  const fs::path dir = testing::ScratchFolder();
  platform::Engine engine;
  BackgroundWriter writer(1);
  // The check sleeps 300 ms of real time on the worker, while the loop below counts virtual
  // seconds.
  const Ticket ticket = writer.Submit({(dir / "slow.bin").string(), "contents", [](std::string_view) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                         return std::string();
                                       }});
  while (!ticket->IsDone() && engine.GetTime().unscaledTime < 5) engine.RunFrame();
  ASSERT_TRUE(ticket->IsDone());
  EXPECT_EQ(ticket->Error(), "");
  EXPECT_EQ(Contents(dir / "slow.bin"), "contents");
}

}  // namespace
}  // namespace quill

namespace quill {
namespace {

// A file on disk is checked as it is read, a piece at a time through the worker's buffer, so a
// large file is never held whole; what cannot be read is told apart from what the check refuses.
TEST(BackgroundWriterTest, ACheckReadsTheFileInPiecesAndTellsAMissingFileApart) {
  const fs::path dir = testing::ScratchFolder();
  std::string large(3 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 131 % 251);
  testing::Put(dir / "large.bin", large);
  fs::create_directories(dir / "folder");
  BackgroundWriter writer(2);
  size_t largest = 0;
  std::string seen;
  const Ticket read = writer.SubmitCheck((dir / "large.bin").string(), [&](FilePieces& file) {
    EXPECT_EQ(file.Size(), large.size());
    for (auto piece = file.Next(); !piece.empty(); piece = file.Next()) {
      largest = std::max(largest, piece.size());
      seen.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    }
    return std::string("refused by the check");
  });
  const Ticket missing = writer.SubmitCheck((dir / "none.bin").string(), nullptr);
  const Ticket folder = writer.SubmitCheck((dir / "folder").string(), nullptr);
  const Ticket plain = writer.SubmitCheck((dir / "large.bin").string(), nullptr);
  for (const Ticket& ticket : {read, missing, folder, plain}) WaitFor(ticket);
  EXPECT_EQ(read->Error(), "refused by the check");
  EXPECT_TRUE(seen == large) << "the pieces are the file, in order";
  EXPECT_GT(largest, 0u);
  EXPECT_LE(largest, large.size() / 4) << "the file came whole, or nearly";
  EXPECT_EQ(missing->Error(), "missing file: " + (dir / "none.bin").string());
  EXPECT_EQ(folder->Error(), "missing file: " + (dir / "folder").string());
  EXPECT_EQ(plain->Error(), "");
}

// Work handed to a worker runs there, and what it throws becomes its ticket's error.
TEST(BackgroundWriterTest, SubmittedWorkRunsOffTheCallingThread) {
  BackgroundWriter writer(1);
  std::thread::id ran;
  const Ticket done = writer.SubmitWork([&] {
    ran = std::this_thread::get_id();
    return std::string("its outcome");
  });
  const Ticket threw = writer.SubmitWork([]() -> std::string { throw std::runtime_error("out of memory"); });
  WaitFor(done);
  WaitFor(threw);
  EXPECT_EQ(done->Error(), "its outcome");
  EXPECT_NE(ran, std::this_thread::get_id());
  EXPECT_EQ(threw->Error(), "out of memory");
}

}  // namespace
}  // namespace quill
