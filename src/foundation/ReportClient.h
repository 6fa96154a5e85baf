#pragma once
// The asynchronous HTTP client through which error reports are posted: one request at a time,
// started on the main thread, its completion noticed by Poll once per frame.
#include <functional>
#include <memory>
#include <string>

namespace quill {

class ReportClient {
 public:
  virtual ~ReportClient() = default;
  // Called once, before the first post, with what runs when a post completes (success or not).
  virtual void SetCompletionHandler(std::function<void()> handler) = 0;
  // Starts a POST of `body` to `url`; no header of the caller's own is added.
  virtual void PostAsync(const std::string& url, const std::string& body) = 0;
  // Main thread, once per frame: fires the completion handler of a finished post.
  virtual void Poll() = 0;
};

// The client over the platform's web requests.
std::unique_ptr<ReportClient> MakeWebReportClient();

}  // namespace quill
