#pragma once
// Web requests: GET and POST over http and https, and reads of local files (file:// URLs and
// plain absolute paths, which is how the packaged root is given on this platform).
//
//   auto request = WebRequest::Get("https://host/path");
//   ... once per frame: if (request.IsDone()) { if (request.Error().empty()) use(request.Bytes()); }
//
// Every transfer runs on the one network worker thread; the handle only polls what the worker
// publishes, so no call here ever waits for the network or the disk. A location that cannot work
// (empty, malformed, unsupported scheme, a POST to a file, a header with a line break) gives a
// request that is done at once with an error.
//
// Results (status, headers, body, error) appear together when the request is done; until then
// they are empty. References and views into them stay valid until Dispose, destruction or a move. Error texts are meant for a person: "HTTP 404", "cannot reach host <host>: …",
// "TLS failure: …", "missing file: <path>", "transfer cut short: …", "transfer stalled: …",
// "timed out after <n> s", "response too large: more than <n> bytes". A failed HTTP status still delivers its body and headers.
//
// Threads: a handle belongs to one thread at a time (the main thread, as a rule); handles are
// independent of each other. Configure and Shutdown may be called from any thread.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/web/HttpHeaders.h"
#include "platform/web/Transfer.h"
#include "platform/web/WebSettings.h"

namespace quill::platform {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// The largest body a network request keeps when its caller names no limit. Whatever has a known
// size (a bundle at the size its manifest lists) or a small one (lists, configuration, answers of
// services) names its own; this bounds the rest (scripts' downloads through the bundle manager),
// which nothing a phone game fetches without knowing its size comes near.
inline constexpr int64_t kDefaultMaxNetworkBodyBytes = int64_t{64} << 20;

struct WebRequestOptions {
  HttpHeaders headers;        // extra request headers, sent in this order
  double timeoutSeconds = 0;  // limit on the whole request; 0 or less: none
  // Largest body kept; a longer one (announced or received, with or without a Content-Length)
  // ends the request with the error "response too large: more than <n> bytes" and no body; an
  // announced one before any of it is read. 0: kDefaultMaxNetworkBodyBytes for a network request,
  // none for a local file (the device's own, read at its size). Negative: no limit.
  int64_t maxBodyBytes = 0;
  // Refuses local files (file:// and plain paths) with the error "not an http or https address".
  bool networkOnly = false;
  // The lane the request waits its turn in (see TransferLane); null: it starts at once.
  std::shared_ptr<TransferLane> lane = nullptr;
  // Takes the body of a success (no error) on the network worker thread as the request ends,
  // before the handle sees it done (its body is then empty), with the body's place in the lane
  // (TransferLane). It must not wait for the handle's thread. An exception it throws ends the
  // request with an error.
  BodySink bodySink = nullptr;
};

// True for the error of a request whose body passed its limit.
bool IsResponseTooLarge(std::string_view error);

class WebRequest {
 public:
  static WebRequest Get(std::string_view location, WebRequestOptions options = {});
  // A POST without a "Content-Type" header of the caller's sends "application/octet-stream".
  static WebRequest Post(std::string_view location, std::string body,
                         WebRequestOptions options = {});
  // POSTs the fields as "application/x-www-form-urlencoded", in the order given.
  static WebRequest PostForm(std::string_view location, const FormFields& fields,
                             WebRequestOptions options = {});

  WebRequest(WebRequest&& other) noexcept;
  WebRequest& operator=(WebRequest&& other) noexcept;
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;
  // Aborts a running transfer, as Dispose does.
  ~WebRequest();

  bool IsDone() const;
  // 0..1 by bytes received of the announced size (0 while the size is unknown); 1 once done.
  float Progress() const;
  const std::string& Error() const;
  // The final HTTP status after redirects; 0 for files and before done.
  long StatusCode() const;
  // The final response's headers as received.
  const HttpHeaders& ResponseHeaders() const;
  std::span<const uint8_t> Bytes() const;
  // The body as UTF-8 text, without a leading byte-order mark.
  std::string_view Text() const;
  // Moves the body out, once done; afterwards Bytes and Text are empty. Empty before done.
  std::string TakeBody();
  // The location as the caller gave it.
  const std::string& Location() const { return location_; }

  // Aborts a running transfer and frees the body at once. Afterwards the request is done, with
  // the error "request disposed" and empty results. Calling it again does nothing.
  void Dispose();
  // Disposes the request only if its transfer has not started yet (it waits for its lane's turn),
  // so that it never reaches the server; true when it did. A started request is left as it is.
  bool Withdraw();

  // Settings for requests created from now on.
  static void Configure(const WebSettings& settings);
  static WebSettings Settings();
  // Stops the network worker; running transfers finish with the error "network stopped". Also
  // runs at process exit. A request created afterwards starts the worker again.
  static void Shutdown();

 private:
  WebRequest(std::string location, std::shared_ptr<Transfer> transfer, std::string error);
  static WebRequest Start(std::string_view location, bool post, std::string body,
                          WebRequestOptions options);
  void Release();

  std::string location_;
  mutable std::shared_ptr<Transfer> transfer_;  // null once done and the result taken
  mutable TransferResult result_;       // filled once done
  mutable bool done_ = false;
};

}  // namespace quill::platform
