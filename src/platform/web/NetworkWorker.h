#pragma once
// The one network worker: a thread driving one libcurl multi handle for every network transfer
// and reading local files a chunk a turn beside them. Internal to the web request facility.
//
// Lifetime: the process-wide instance is never destroyed. Its thread starts with the first
// submitted transfer and stops at Shutdown (also registered to run at process exit); a transfer
// submitted after Shutdown starts it again. Transfers still running at Shutdown finish with the
// error "network stopped".
//
// Threads: every public function may be called from any thread.
#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/web/Transfer.h"
#include "platform/web/WebSettings.h"

namespace quill::platform {

class CurlTransfer;
class FileTransfer;

class NetworkWorker {
 public:
  static NetworkWorker& Instance();

  void Configure(const WebSettings& settings);
  WebSettings Settings() const;

  void Submit(std::shared_ptr<Transfer> transfer);
  // Asks the worker to drop a transfer the caller has already cancelled; harmless when the
  // transfer has finished or the worker is stopped.
  void Forget(std::shared_ptr<Transfer> transfer);
  // Has the worker look at its lanes again (a caller took a held body, making room).
  void Wake();
  void Shutdown();

 private:
  NetworkWorker() = default;
  void StartLocked();
  void Run();

  struct Inbox {
    std::vector<std::shared_ptr<Transfer>> submitted;
    std::vector<std::shared_ptr<Transfer>> forgotten;
    int maxNetworkTransfers = 0;
    bool stopping = false;
  };
  Inbox TakeInbox();

  std::mutex lifecycle_;  // serialises start and stop
  mutable std::mutex mutex_;
  WebSettings settings_;  // guarded by mutex_
  Inbox inbox_;           // guarded by mutex_
  CURLM* multi_ = nullptr;  // guarded by mutex_ for wake-ups; the worker thread drives it
  std::thread thread_;    // guarded by lifecycle_
};

}  // namespace quill::platform
