/*
 * Turns the result code and measurements of a finished network transfer into one error text. The
 * code picks the kind of failure, and where one code covers several causes, the recorded facts
 * (time elapsed, connection made, redirect refused) decide between them. An empty text means
 * success, so each failing branch has to return some words.
 */
#include "platform/web/TransferErrors.h"

#include <cstdio>

namespace quill::platform {

namespace {

std::string Detail(const NetworkOutcome& o) {
  return o.detail.empty() ? std::string(curl_easy_strerror(o.code)) : o.detail;
}

std::string Seconds(double value) {
  char text[32];
  // %g drops trailing zeros: 30.0 reads "30" and 2.5 reads "2.5".
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string Unreachable(const NetworkOutcome& o, const std::string& why) {
  return "cannot reach host " + o.host + ": " + why;
}

std::string CutShort(const NetworkOutcome& o) {
  std::string text = "transfer cut short: ";
  // An expected size of 0 means unknown, so the "of" part is left out.
  if (o.expected > 0) {
    text += "received " + std::to_string(o.received) + " of " + std::to_string(o.expected) +
            " bytes (" + Detail(o) + ")";
  } else {
    text += "received " + std::to_string(o.received) + " bytes (" + Detail(o) + ")";
  }
  return text;
}

// libcurl reports the request's own limit, the connect limit and the low-speed limit alike;
// which one ran out follows from what had happened by then.
std::string TimedOut(const NetworkOutcome& o) {
  // The 1% margin allows for an elapsed time measured slightly short: with a limit of 10 s, 9.9 s
  // already counts. This comes first because the request's limit can also run out before a
  // connection is made.
  if (o.timeoutSeconds > 0 && o.elapsedSeconds >= o.timeoutSeconds * 0.99) {
    return "timed out after " + Seconds(o.timeoutSeconds) + " s";
  }
  if (!o.connected) {
    return Unreachable(o, "no connection within " + Seconds(o.settings.connectTimeoutSeconds) +
                              " s");
  }
  // Reached only with a connection made and the request's own limit not used up, which leaves the
  // low-speed limit.
  return "transfer stalled: less than " + std::to_string(o.settings.lowSpeedBytesPerSecond) +
         " byte(s)/s for " + std::to_string(o.settings.lowSpeedTimeSeconds) + " s (received " +
         std::to_string(o.received) + " bytes)";
}

bool IsTls(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string DescribeNetworkOutcome(const NetworkOutcome& o) {
  switch (o.code) {
    case CURLE_OK:
      // CURLE_OK speaks for the exchange, not the answer, so the status decides: 399 gives an
      // empty text, 400 gives "HTTP 400".
      return o.statusCode >= 400 ? "HTTP " + std::to_string(o.statusCode) : std::string();
    case CURLE_COULDNT_RESOLVE_HOST:
      return Unreachable(o, "the name does not resolve (" + Detail(o) + ")");
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return Unreachable(o, Detail(o));
    case CURLE_OPERATION_TIMEDOUT:
      return TimedOut(o);
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP2:
      return CutShort(o);
    case CURLE_SEND_ERROR:
      return "transfer cut short: the connection broke while sending (" + Detail(o) + ")";
    case CURLE_OUT_OF_MEMORY:
      return "out of memory while receiving from " + o.host;
    case CURLE_TOO_MANY_REDIRECTS:
      return "too many redirects from " + o.host;
    case CURLE_UNSUPPORTED_PROTOCOL:
      // A recorded insecure redirect is the more precise cause under this code, so it is tested
      // before the general text.
      if (!o.insecureRedirect.empty()) return "refused a redirect from https to http: " + o.insecureRedirect;
      return "unsupported location: " + Detail(o);
    default:
      // TLS codes have no case of their own above and are sorted out here; any code not listed
      // still gets a text.
      if (IsTls(o.code)) return "TLS failure: " + Detail(o);
      return "transfer failed: " + Detail(o);
  }
}

}  // namespace quill::platform
