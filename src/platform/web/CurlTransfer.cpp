#include "platform/web/CurlTransfer.h"

#include <cmath>
#include <new>
#include <optional>

#include "platform/web/TransferErrors.h"

namespace quill::platform {

namespace {

constexpr long kMaxRedirects = 10;
constexpr long kReceiveBuffer = 256 * 1024;

long Milliseconds(double seconds) { return static_cast<long>(std::llround(seconds * 1000.0)); }

// "Name: value" as libcurl wants it; an empty value needs the "Name;" form to be sent at all.
std::string HeaderLine(const std::string& name, const std::string& value) {
  return value.empty() ? name + ";" : name + ": " + value;
}

}  // namespace

// `transfer_` is declared before `location_` and so is initialised first; the reference points
// into its request and stays valid because this object shares ownership. If Configure fails, the
// handle is released at once and left null, which is how the owner learns of it.
CurlTransfer::CurlTransfer(std::shared_ptr<Transfer> transfer)
    : transfer_(std::move(transfer)),
      location_(std::get<NetworkLocation>(transfer_->Request().location)),
      easy_(curl_easy_init()) {
  if (easy_ != nullptr && !Configure()) {
    curl_easy_cleanup(easy_);
    easy_ = nullptr;
  }
}

CurlTransfer::~CurlTransfer() {
  if (easy_ != nullptr) curl_easy_cleanup(easy_);
  // libcurl does not copy the header list, so it is freed only after the handle that uses it.
  curl_slist_free_all(headerList_);
}

bool CurlTransfer::Configure() {
  const TransferRequest& request = transfer_->Request();
  const WebSettings& settings = request.settings;
  bool ok = curl_easy_setopt(easy_, CURLOPT_URL, location_.url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  // A request that started over TLS stays on it: a redirect from https to http is refused.
  const bool secure = location_.url.starts_with("https:");
  ok = ok && curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https") == CURLE_OK;
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnBody);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.caFile.empty()) {
    ok = ok && curl_easy_setopt(easy_, CURLOPT_CAINFO, settings.caFile.c_str()) == CURLE_OK;
  }
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(settings.connectTimeoutSeconds));
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(settings.lowSpeedBytesPerSecond));
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.lowSpeedTimeSeconds));
  if (request.timeoutSeconds > 0) {
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, std::max(1L, Milliseconds(request.timeoutSeconds)));
  }
  if (request.post) {
    curl_easy_setopt(easy_, CURLOPT_POST, 1L);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, request.body.data());
  }
  for (const auto& [name, value] : request.headers) {
    curl_slist* grown = curl_slist_append(headerList_, HeaderLine(name, value).c_str());
    if (grown == nullptr) return false;
    headerList_ = grown;
  }
  // Without this libcurl waits up to a second for a "100 Continue" before sending a large body.
  if (request.post) {
    curl_slist* grown = curl_slist_append(headerList_, "Expect:");
    if (grown == nullptr) return false;
    headerList_ = grown;
  }
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
  return ok;
}

size_t CurlTransfer::OnBody(char* data, size_t size, size_t count, void* self) {
  return static_cast<CurlTransfer*>(self)->Body(data, size * count);
}

size_t CurlTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  static_cast<CurlTransfer*>(self)->Header(std::string_view(data, size * count));
  return size * count;
}

// Returning less than `size` makes libcurl abort the transfer: done when the caller disposed of
// the request, or when memory ran out (no exception may cross libcurl's C frames).
size_t CurlTransfer::Body(const char* data, size_t size) {
  try {
    // The first chunk of each response announces the expected size before any data is appended.
    // libcurl gives -1 for an unknown length, which is passed on as 0.
    if (!sizeAnnounced_) {
      sizeAnnounced_ = true;
      curl_off_t length = -1;
      curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (!transfer_->Expect(length > 0 ? length : 0)) return 0;
    }
    return transfer_->Append(data, size) ? size : 0;
  } catch (const std::bad_alloc&) {
    outOfMemory_ = true;
    return 0;
  }
}

// Each response (a redirect's, then the final one's) starts with its status line; only the
// headers of the last response are kept.
void CurlTransfer::Header(std::string_view line) {
  if (TakeHeaderLine(responseHeaders_, line)) sizeAnnounced_ = false;
}

void CurlTransfer::Complete(CURLcode code) {
  NetworkOutcome outcome;
  outcome.code = outOfMemory_ ? CURLE_OUT_OF_MEMORY : code;
  outcome.detail = errorBuffer_;
  outcome.host = location_.host;
  outcome.timeoutSeconds = transfer_->Request().timeoutSeconds;
  outcome.settings = transfer_->Request().settings;
  outcome.received = transfer_->Received();
  outcome.expected = transfer_->Expected();
  if (easy_ != nullptr) {
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &outcome.statusCode);
    // The request is about to be sent once a connection (new or reused) is ready.
    curl_off_t pretransferTime = 0;
    curl_off_t totalTime = 0;
    curl_easy_getinfo(easy_, CURLINFO_PRETRANSFER_TIME_T, &pretransferTime);
    curl_easy_getinfo(easy_, CURLINFO_TOTAL_TIME_T, &totalTime);
    outcome.connected = pretransferTime > 0 || outcome.statusCode > 0 || outcome.received > 0;
    outcome.elapsedSeconds = static_cast<double>(totalTime) / 1e6;
  }
  // A redirect the protocol rule refused: the headers kept are the redirect's own.
  if (code == CURLE_UNSUPPORTED_PROTOCOL && location_.url.starts_with("https:")) {
    const std::optional<std::string_view> target = FindHeader(responseHeaders_, "Location");
    if (target && target->size() >= 5 && curl_strnequal(target->data(), "http:", 5) != 0) {
      outcome.insecureRedirect = std::string(*target);
    }
  }
  transfer_->Finish(DescribeNetworkOutcome(outcome), outcome.statusCode,
                    std::move(responseHeaders_));
}

}  // namespace quill::platform
