#include "platform/web/NetworkWorker.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <new>

#include "platform/web/CurlTransfer.h"
#include "platform/web/FileTransfer.h"

namespace quill::platform {

// The lanes' turns, on the worker thread: which lane has requests waiting, and starting them while
// their lane has room.
class LaneScheduler {
 public:
  void Queue(std::shared_ptr<Transfer> transfer) {
    TransferLane& lane = *transfer->Request().lane;
    Track(transfer->Request().lane);
    lane.queue_.push_back(std::move(transfer));
    lane.waiting_ = static_cast<int>(lane.queue_.size());
  }

  void Drop(const std::shared_ptr<Transfer>& transfer) {
    TransferLane& lane = *transfer->Request().lane;
    std::erase(lane.queue_, transfer);
    lane.waiting_ = static_cast<int>(lane.queue_.size());
  }

  // Starts waiting requests while their lane has room; `running(lane)` counts the lane's requests
  // the worker runs now, `start(transfer)` starts one.
  template <typename Running, typename Start>
  void StartReady(Running running, Start start) {
    std::erase_if(lanes_, [&](const std::shared_ptr<TransferLane>& lane) {
      int count = running(lane.get());
      while (!lane->queue_.empty() && lane->HasRoom(count)) {
        auto transfer = std::move(lane->queue_.front());
        lane->queue_.pop_front();
        if (!transfer->BeginRunning()) continue;  // cancelled or withdrawn while it waited
        start(std::move(transfer));
        ++count;
      }
      lane->waiting_ = static_cast<int>(lane->queue_.size());
      lane->running_ = count;
      if (count > lane->peakRunning_) lane->peakRunning_ = count;
      lane->NoteOccupied(count);
      return lane->queue_.empty() && count == 0;
    });
  }

  void FailAll(const char* error) {
    for (auto& lane : lanes_) {
      for (auto& transfer : lane->queue_) transfer->Finish(error, 0, {});
      lane->queue_.clear();
      lane->waiting_ = 0;
      lane->running_ = 0;
    }
    lanes_.clear();
  }

 private:
  void Track(const std::shared_ptr<TransferLane>& lane) {
    if (std::find(lanes_.begin(), lanes_.end(), lane) == lanes_.end()) lanes_.push_back(lane);
  }

  // Lanes with requests waiting or running.
  std::vector<std::shared_ptr<TransferLane>> lanes_;
};

namespace {

constexpr size_t kFileChunk = size_t{1} << 20;
constexpr int kIdleWaitMs = 1000;
const char* const kStopped = "network stopped";

// What the worker thread owns while it runs: the transfers in progress.
class Loop {
 public:
  explicit Loop(CURLM* multi) : multi_(multi), scratch_(kFileChunk) {}
  ~Loop() { FailAll(); }

  void SetLimit(int limit) { limit_ = limit > 0 ? static_cast<size_t>(limit) : 0; }
  void Admit(std::shared_ptr<Transfer> transfer);
  void Drop(const std::shared_ptr<Transfer>& transfer);
  // Runs libcurl, publishes finished transfers and starts waiting ones in their place.
  void Pump();
  void StepFiles();
  // Starts what the lanes have room for.
  void StartLanes();
  int WaitMs() const { return files_.empty() ? kIdleWaitMs : 0; }

 private:
  // Starts a transfer whose turn has come.
  void Run(std::shared_ptr<Transfer> transfer);
  int RunningIn(const TransferLane* lane) const;
  void Remove(CurlTransfer* transfer);
  void StartNetwork(std::shared_ptr<Transfer> transfer);
  void StartWaiting();
  void FailAll();

  CURLM* multi_;
  size_t limit_ = 0;  // 0: none
  std::vector<std::unique_ptr<CurlTransfer>> network_;
  std::deque<std::shared_ptr<Transfer>> waiting_;  // network transfers beyond the limit
  std::vector<std::unique_ptr<FileTransfer>> files_;
  std::vector<char> scratch_;
  LaneScheduler lanes_;
};

void Loop::Admit(std::shared_ptr<Transfer> transfer) {
  if (transfer->Cancelled()) return;
  if (transfer->Request().lane) {
    lanes_.Queue(std::move(transfer));  // started by the next Pump
    return;
  }
  if (!transfer->BeginRunning()) return;
  Run(std::move(transfer));
}

void Loop::Run(std::shared_ptr<Transfer> transfer) {
  if (std::holds_alternative<FileLocation>(transfer->Request().location)) {
    files_.push_back(std::make_unique<FileTransfer>(std::move(transfer)));
    return;
  }
  if (limit_ > 0 && network_.size() >= limit_) {
    waiting_.push_back(std::move(transfer));
    return;
  }
  StartNetwork(std::move(transfer));
}

void Loop::StartLanes() {
  lanes_.StartReady([this](const TransferLane* lane) { return RunningIn(lane); },
                    [this](std::shared_ptr<Transfer> transfer) { Run(std::move(transfer)); });
}

// Counted afresh at each turn, so no path that ends a transfer can leave a lane's count behind.
int Loop::RunningIn(const TransferLane* lane) const {
  int count = 0;
  for (const auto& curl : network_) count += curl->Target()->Request().lane.get() == lane;
  for (const auto& file : files_) count += file->Target()->Request().lane.get() == lane;
  for (const auto& transfer : waiting_) count += transfer->Request().lane.get() == lane;
  return count;
}

void Loop::StartNetwork(std::shared_ptr<Transfer> transfer) {
  auto curl = std::make_unique<CurlTransfer>(std::move(transfer));
  if (curl->Easy() == nullptr || curl_multi_add_handle(multi_, curl->Easy()) != CURLM_OK) {
    curl->Complete(CURLE_FAILED_INIT);
    return;
  }
  network_.push_back(std::move(curl));
}

void Loop::Drop(const std::shared_ptr<Transfer>& transfer) {
  for (auto& curl : network_) {
    if (curl->Target() == transfer) {
      Remove(curl.get());
      return;
    }
  }
  std::erase_if(files_, [&](const auto& file) { return file->Target() == transfer; });
  std::erase(waiting_, transfer);
  if (transfer->Request().lane) lanes_.Drop(transfer);
}

void Loop::StartWaiting() {
  while (!waiting_.empty() && (limit_ == 0 || network_.size() < limit_)) {
    auto transfer = std::move(waiting_.front());
    waiting_.pop_front();
    if (!transfer->Cancelled()) StartNetwork(std::move(transfer));
  }
}

void Loop::Remove(CurlTransfer* transfer) {
  curl_multi_remove_handle(multi_, transfer->Easy());
  std::erase_if(network_, [&](const auto& curl) { return curl.get() == transfer; });
}

void Loop::Pump() {
  int running = 0;
  curl_multi_perform(multi_, &running);
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CurlTransfer* transfer = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
    const CURLcode code = message->data.result;
    // A disposed request aborted by its body callback needs no outcome.
    if (!transfer->Target()->Cancelled()) transfer->Complete(code);
    Remove(transfer);
  }
  StartWaiting();
  // A lane's next request starts in the same turn as the one before it ended.
  StartLanes();
}

void Loop::StepFiles() {
  std::erase_if(files_, [&](const auto& file) {
    try {
      return file->Step(scratch_);
    } catch (const std::bad_alloc&) {
      file->Target()->Finish("out of memory while reading a file", 0, {});
      return true;
    }
  });
  StartLanes();
}

void Loop::FailAll() {
  for (auto& curl : network_) {
    curl_multi_remove_handle(multi_, curl->Easy());
    curl->Target()->Finish(kStopped, 0, {});
  }
  for (auto& file : files_) file->Target()->Finish(kStopped, 0, {});
  for (auto& transfer : waiting_) transfer->Finish(kStopped, 0, {});
  lanes_.FailAll(kStopped);
  network_.clear();
  files_.clear();
  waiting_.clear();
}

// A peer that closes its end makes a write raise SIGPIPE, which would end the process. Blocked on
// this thread, the write simply fails with EPIPE and the transfer reports the broken connection.
void BlockBrokenPipeSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void GlobalInit() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

}  // namespace

// Never destroyed: handles held by other static objects may still be disposed during exit.
NetworkWorker& NetworkWorker::Instance() {
  static NetworkWorker* const instance = [] {
    auto* worker = new NetworkWorker();
    std::atexit([] { NetworkWorker::Instance().Shutdown(); });
    return worker;
  }();
  return *instance;
}

void NetworkWorker::Configure(const WebSettings& settings) {
  std::lock_guard lock(mutex_);
  settings_ = settings;
  if (multi_ != nullptr) curl_multi_wakeup(multi_);
}

WebSettings NetworkWorker::Settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void NetworkWorker::Submit(std::shared_ptr<Transfer> transfer) {
  transfer->MarkInFlight();
  std::lock_guard life(lifecycle_);
  if (!thread_.joinable()) StartLocked();
  std::lock_guard lock(mutex_);
  if (multi_ == nullptr) {
    transfer->Finish("cannot start the network worker", 0, {});
    return;
  }
  inbox_.submitted.push_back(std::move(transfer));
  curl_multi_wakeup(multi_);
}

void NetworkWorker::Wake() {
  std::lock_guard lock(mutex_);
  if (multi_ != nullptr) curl_multi_wakeup(multi_);
}

void NetworkWorker::Forget(std::shared_ptr<Transfer> transfer) {
  std::lock_guard lock(mutex_);
  if (multi_ == nullptr) return;
  inbox_.forgotten.push_back(std::move(transfer));
  curl_multi_wakeup(multi_);
}

void NetworkWorker::StartLocked() {
  GlobalInit();
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) return;
  {
    std::lock_guard lock(mutex_);
    multi_ = multi;
    inbox_ = {};
  }
  thread_ = std::thread([this] { Run(); });
}

void NetworkWorker::Shutdown() {
  std::lock_guard life(lifecycle_);
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    inbox_.stopping = true;
    curl_multi_wakeup(multi_);
  }
  thread_.join();
  std::lock_guard lock(mutex_);
  for (auto& transfer : inbox_.submitted) transfer->Finish(kStopped, 0, {});
  inbox_ = {};
  curl_multi_cleanup(multi_);
  multi_ = nullptr;
}

NetworkWorker::Inbox NetworkWorker::TakeInbox() {
  std::lock_guard lock(mutex_);
  Inbox taken;
  std::swap(taken.submitted, inbox_.submitted);
  std::swap(taken.forgotten, inbox_.forgotten);
  taken.maxNetworkTransfers = settings_.maxNetworkTransfers;
  taken.stopping = inbox_.stopping;
  return taken;
}

void NetworkWorker::Run() {
  BlockBrokenPipeSignal();
  CURLM* multi = nullptr;
  {
    std::lock_guard lock(mutex_);
    multi = multi_;
  }
  Loop loop(multi);
  for (;;) {
    Inbox inbox = TakeInbox();
    if (inbox.stopping) {
      for (auto& transfer : inbox.submitted) transfer->Finish(kStopped, 0, {});
      return;
    }
    loop.SetLimit(inbox.maxNetworkTransfers);
    for (auto& transfer : inbox.forgotten) loop.Drop(transfer);
    for (auto& transfer : inbox.submitted) loop.Admit(std::move(transfer));
    loop.Pump();
    loop.StepFiles();
    curl_multi_poll(multi, nullptr, 0, loop.WaitMs(), nullptr);
  }
}

}  // namespace quill::platform
