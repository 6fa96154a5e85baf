#pragma once
// Settings of the platform's web requests. The executable fills them from its flags and hands them
// to WebRequest::Configure; every request copies the settings current when it is created.
#include <string>

namespace quill::platform {

struct WebSettings {
  // A network transfer that moves fewer than `lowSpeedBytesPerSecond` bytes a second for
  // `lowSpeedTimeSeconds` seconds in a row fails as stalled instead of hanging for ever. The speed
  // is averaged over the last few seconds, so a stall after a fast start is noticed a few seconds
  // after the limit.
  int lowSpeedBytesPerSecond = 1;
  int lowSpeedTimeSeconds = 30;
  // Longest wait for a connection (name lookup, TCP and TLS handshakes).
  double connectTimeoutSeconds = 30;
  // PEM file of the certificate authorities to trust instead of the system's store (tests use it
  // for their throw-away certificates). Empty: the system's store. TLS is always verified.
  std::string caFile;
  // Most network transfers on the wire at once. Further requests wait on the worker (progress 0,
  // their time limit not yet counting) and start the moment one ends, without waiting for the
  // caller's next poll. 0: no limit.
  int maxNetworkTransfers = 0;
};

}  // namespace quill::platform
