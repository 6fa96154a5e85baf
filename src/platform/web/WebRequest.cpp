/*
 * Turns a location, headers and body into a transfer for the network worker, and lets the caller
 * poll for the outcome. The public factories fill in a content type where needed and go through
 * Start, which either submits a transfer or returns a handle that is already done with an error.
 * Accessors first call IsDone, which moves a finished result into the handle and drops the
 * transfer. A handle that is not done therefore still has its transfer, while Release, on
 * disposal, destruction or overwriting, cancels one that is left.
 */
#include "platform/web/WebRequest.h"

#include <curl/curl.h>

#include <optional>

#include "platform/web/NetworkWorker.h"

namespace quill::platform {

namespace {

const std::string kDisposed = "request disposed";
// IsResponseTooLarge recognises the error by this prefix alone, so the text of the error has to
// keep starting with it.
constexpr std::string_view kTooLarge = "response too large: ";

// Header names and values from scripts must not smuggle in further header lines.
std::optional<std::string> CheckHeaders(const HttpHeaders& headers) {
  for (const auto& [name, value] : headers) {
    // The NUL is appended as a one-character string because inside the literal it would end the
    // set early. Names also refuse colon, space and tab, which are legal in values; an empty value
    // passes.
    const bool badName =
        name.empty() || name.find_first_of(":\r\n \t" + std::string(1, '\0')) != std::string::npos;
    const bool badValue = value.find_first_of("\r\n" + std::string(1, '\0')) != std::string::npos;
    if (badName || badValue) return "invalid request header: " + name;
  }
  return std::nullopt;
}

std::string Escape(const std::string& text) {
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  if (escaped == nullptr) return {};
  std::string out(escaped);
  curl_free(escaped);
  return out;
}

// Names and values are escaped before joining, so separators inside them survive: {"a", "1 2"},
// {"b", "x&y"} becomes "a=1%202&b=x%26y".
std::string EncodeForm(const FormFields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += Escape(name) + '=' + Escape(value);
  }
  return body;
}

void DefaultContentType(HttpHeaders& headers, const char* type) {
  if (!FindHeader(headers, "Content-Type")) headers.emplace_back("Content-Type", type);
}

}  // namespace

WebRequest::WebRequest(std::string location, std::shared_ptr<Transfer> transfer,
                       std::string error)
    : location_(std::move(location)), transfer_(std::move(transfer)) {
  if (!transfer_) {
    result_.error = std::move(error);
    done_ = true;
  }
}

WebRequest WebRequest::Start(std::string_view location, bool post, std::string body,
                             WebRequestOptions options) {
  auto parsed = ParseLocation(location);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    return WebRequest(std::string(location), nullptr, std::move(*error));
  }
  if (auto error = CheckHeaders(options.headers)) {
    return WebRequest(std::string(location), nullptr, std::move(*error));
  }
  // A reference into `parsed`, which is moved from when the transfer is built, so checks on the
  // kind of location have to come before that.
  auto& where = std::get<platform::Location>(parsed);
  if (options.networkOnly && std::holds_alternative<FileLocation>(where)) {
    return WebRequest(std::string(location), nullptr,
                      "not an http or https address: " + std::string(location));
  }
  if (post && std::holds_alternative<FileLocation>(where)) {
    return WebRequest(std::string(location), nullptr,
                      "cannot POST to a file: " + std::get<FileLocation>(where).path);
  }
  int64_t maxBodyBytes = options.maxBodyBytes;
  // Only 0 is replaced, and only for the network: 0 becomes 67108864 bytes, -1 stays -1, and 0 for
  // a file stays 0.
  if (maxBodyBytes == 0 && std::holds_alternative<NetworkLocation>(where)) maxBodyBytes = kDefaultMaxNetworkBodyBytes;
  auto transfer = std::make_shared<Transfer>(TransferRequest{
      std::move(where), post, std::move(body), std::move(options.headers), options.timeoutSeconds,
      NetworkWorker::Instance().Settings(), maxBodyBytes, std::move(options.lane), std::move(options.bodySink)});
  NetworkWorker::Instance().Submit(transfer);
  return WebRequest(std::string(location), std::move(transfer), {});
}

bool IsResponseTooLarge(std::string_view error) { return error.starts_with(kTooLarge); }

WebRequest WebRequest::Get(std::string_view location, WebRequestOptions options) {
  return Start(location, false, {}, std::move(options));
}

WebRequest WebRequest::Post(std::string_view location, std::string body,
                            WebRequestOptions options) {
  // `options` is this call's own copy, so the added header does not show up in the caller's
  // options.
  DefaultContentType(options.headers, "application/octet-stream");
  return Start(location, true, std::move(body), std::move(options));
}

WebRequest WebRequest::PostForm(std::string_view location, const FormFields& fields,
                                WebRequestOptions options) {
  DefaultContentType(options.headers, "application/x-www-form-urlencoded");
  return Start(location, true, EncodeForm(fields), std::move(options));
}

WebRequest::WebRequest(WebRequest&& other) noexcept
    : location_(std::move(other.location_)),
      transfer_(std::move(other.transfer_)),
      result_(std::move(other.result_)),
      done_(other.done_) {
  // A moved-from result has unspecified contents, so it is reset explicitly; the source then reads
  // as disposed, and its null transfer leaves its destructor nothing to cancel.
  other.result_ = {};
  other.result_.error = kDisposed;
  other.done_ = true;
}

WebRequest& WebRequest::operator=(WebRequest&& other) noexcept {
  if (this != &other) {
    // Cancels the transfer this handle still owns before it is overwritten; the self-check above
    // keeps a self-assignment from cancelling its own request.
    Release();
    location_ = std::move(other.location_);
    transfer_ = std::move(other.transfer_);
    result_ = std::move(other.result_);
    done_ = other.done_;
    other.result_ = {};
    other.result_.error = kDisposed;
    other.done_ = true;
  }
  return *this;
}

WebRequest::~WebRequest() { Release(); }

void WebRequest::Release() {
  if (!transfer_) return;
  transfer_->Cancel();
  NetworkWorker::Instance().Forget(std::move(transfer_));
  // std::move is only a cast, so the reset guarantees a null pointer and makes a second Release
  // return early.
  transfer_.reset();
}

void WebRequest::Dispose() {
  Release();
  result_ = {};
  result_.error = kDisposed;
  done_ = true;
}

bool WebRequest::Withdraw() {
  if (!transfer_ || !transfer_->Withdraw()) return false;
  Dispose();
  return true;
}

bool WebRequest::IsDone() const {
  // Const accessors can land here because the fields are mutable. Once `done_` is set the transfer
  // is not asked again, so `result_` stays put between calls.
  if (!done_ && transfer_ && transfer_->TakeResult(result_)) {
    // The lane may have held back a request for the body just taken.
    const auto& lane = transfer_->Request().lane;
    // `lane` refers into the transfer's request, so this must run before the reset below.
    if (lane && lane->Waiting() > 0) NetworkWorker::Instance().Wake();
    // The worker lets go of a finished transfer by itself; nothing is left to cancel.
    transfer_.reset();
    done_ = true;
  }
  return done_;
}

float WebRequest::Progress() const {
  if (IsDone()) return 1.0f;
  return transfer_ ? transfer_->Progress() : 0.0f;
}

const std::string& WebRequest::Error() const {
  // Called for its side effect of fetching the result. An empty error means success only once the
  // request is done.
  IsDone();
  return result_.error;
}

long WebRequest::StatusCode() const {
  IsDone();
  return result_.statusCode;
}

const HttpHeaders& WebRequest::ResponseHeaders() const {
  IsDone();
  return result_.headers;
}

std::span<const uint8_t> WebRequest::Bytes() const {
  IsDone();
  return {reinterpret_cast<const uint8_t*>(result_.body.data()), result_.body.size()};
}

std::string_view WebRequest::Text() const {
  IsDone();
  std::string_view text = result_.body;
  // Only the view skips the three mark bytes; Bytes and TakeBody still include them.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

std::string WebRequest::TakeBody() {
  if (!IsDone()) return {};
  // The exchange leaves a definitely empty body, which a plain move would not promise; views
  // obtained earlier from Bytes or Text must not be used afterwards.
  return std::exchange(result_.body, {});
}

void WebRequest::Configure(const WebSettings& settings) {
  NetworkWorker::Instance().Configure(settings);
}

WebSettings WebRequest::Settings() { return NetworkWorker::Instance().Settings(); }

void WebRequest::Shutdown() { NetworkWorker::Instance().Shutdown(); }

}  // namespace quill::platform
