#pragma once
// Network faults for `quill serve --faults RULES.json`, so a game team can rehearse a bad network
// against its own content (the end-to-end tests use the same injector). A rules file is a JSON
// object {"rules": [...]} (or the bare array); each rule names a request path and what goes wrong:
//
//   {"path": "/Android/Hall/*/hall/texts.assetbundle",  exact, or "*" for any run of characters
//    "status": 503,                    answer this status with a short text instead of the file
//    "resetAfter": 1000,               send this many bytes of the file, then close the connection
//    "stall": {"afterBytes": 512, "seconds": 30},   send that much, then nothing for that long
//    "corrupt": [100, 2048],           flip these byte offsets of the file (true: the middle byte)
//    "delay": 1.5,                     wait this long before answering
//    "count": 2}                       apply to the first 2 matching requests only (default: all)
//
// The first rule that matches a request and has uses left applies; a delay combines with the
// others. Rules that touch the body read the file below the served folder and leave a request for
// a missing file or an unsafe path to the normal answer. Unknown members are refused, so a typo
// never silently injects nothing.
//
// Thread-safe: the server's worker threads apply rules while another thread adds or clears them.
#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quill::app {

struct FaultRule {
  std::string path;
  std::optional<int> status;
  std::optional<size_t> resetAfter;
  std::optional<size_t> stallAfter;
  double stallSeconds = 0;
  std::vector<size_t> corrupt;
  bool corruptMiddle = false;
  double delaySeconds = 0;
  std::optional<int> count;
};

// The rules of a rules file's text; nullopt with the reason in `error`.
std::optional<std::vector<FaultRule>> ParseFaultRules(const std::string& text, std::string* error);

// True when `path` matches `pattern` ("*" matches any run of characters, "/" included).
bool FaultPathMatches(const std::string& pattern, const std::string& path);

class FaultInjector {
 public:
  explicit FaultInjector(const std::filesystem::path& root);
  ~FaultInjector() { Stop(); }
  FaultInjector(const FaultInjector&) = delete;
  FaultInjector& operator=(const FaultInjector&) = delete;

  void Add(FaultRule rule);
  // Adds `rule` in place of every rule with the same path.
  void Replace(FaultRule rule);
  void Clear();
  // Ends every stall at once (before the server stops).
  void Stop() { stopping_ = true; }

  // For the server's pre-routing handler: Handled when a fault made the answer.
  httplib::Server::HandlerResponse Apply(const httplib::Request& request, httplib::Response& response);

 private:
  std::optional<FaultRule> Take(const std::string& path);
  void Wait(double seconds) const;

  std::filesystem::path root_;  // canonical
  std::mutex mutex_;
  std::vector<FaultRule> rules_;  // guarded by mutex_
  std::vector<int> uses_;         // guarded by mutex_
  std::atomic<bool> stopping_{false};
};

}  // namespace quill::app
