// The error-report client over the platform's web requests.
#include <optional>

#include "foundation/ReportClient.h"
#include "platform/web/WebRequest.h"

namespace quill {

namespace {

class WebReportClient final : public ReportClient {
 public:
  void SetCompletionHandler(std::function<void()> handler) override {
    onComplete_ = std::move(handler);
  }

  void PostAsync(const std::string& url, const std::string& body) override {
    // The answer is not read: whatever the endpoint sends past a short one is not kept either.
    platform::WebRequestOptions options;
    options.maxBodyBytes = int64_t{64} << 10;
    request_.emplace(platform::WebRequest::Post(url, body, options));
  }

  void Poll() override {
    if (!request_ || !request_->IsDone()) return;
    // The outcome is not looked at: a failed report is not retried.
    request_.reset();
    if (onComplete_) onComplete_();
  }

 private:
  std::optional<platform::WebRequest> request_;
  std::function<void()> onComplete_;
};

}  // namespace

std::unique_ptr<ReportClient> MakeWebReportClient() { return std::make_unique<WebReportClient>(); }

}  // namespace quill
