#pragma once
// Error texts of web requests, written for a person who has to act on them:
//   "HTTP 404"                                   the server answered with a status of 400 or above
//   "cannot reach host <host>: …"                no name, no route, refused, no connection in time
//   "TLS failure: …"                             handshake or certificate verification failed
//   "transfer cut short: …"                      the connection ended before the whole body came
//   "transfer stalled: …"                        slower than the low-speed limit for too long
//   "timed out after <n> s"                      the request's own time limit ran out
//   "refused a redirect from https to http: <u>"  a request begun over TLS was sent on in plain text
//   "missing file: <path>", "cannot read file <path>: …"
// Internal to the web request facility.
#include <curl/curl.h>

#include <cstdint>
#include <string>

#include "platform/web/WebSettings.h"

namespace quill::platform {

// What the worker knows about a finished network transfer besides libcurl's result code.
struct NetworkOutcome {
  CURLcode code = CURLE_OK;
  std::string detail;  // libcurl's error buffer; may be empty
  std::string host;
  long statusCode = 0;
  bool connected = false;  // a connection to the server was made
  double elapsedSeconds = 0;
  double timeoutSeconds = 0;  // the request's own limit; 0: none
  int64_t received = 0;
  int64_t expected = 0;  // 0: unknown
  std::string insecureRedirect;  // the http address an https request was redirected to, not followed
  WebSettings settings;
};

// Empty when the transfer succeeded (code CURLE_OK and a status below 400).
std::string DescribeNetworkOutcome(const NetworkOutcome& outcome);

}  // namespace quill::platform
