#pragma once
// The largest files the update service may answer where no signed manifest gives the size (a
// bundle or a patch is held to the size its host manifest lists). Past these a transfer ends as a
// failure while the body arrives, so a broken or hostile service cannot fill the device's memory;
// quill-pack reads the lists it publishes within the same bounds.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/web/WebRequest.h"

namespace quill {

// The server list, the size list, the update notice and the detached signatures. A server list is
// a few hundred bytes plus a line per sub-game and rollout; a size list one short line per bundle,
// so 1 MiB holds some 15,000 bundles.
inline constexpr int64_t kMaxServiceListBytes = int64_t{1} << 20;

// A module's manifest bundle: about 150 bytes an entry (name, hashes, size, dependencies), so
// 16 MiB holds some 100,000 bundles, far more than a phone game ships.
inline constexpr int64_t kMaxHostManifestBytes = int64_t{16} << 20;

// For the network dialog: "the update service's <what> is larger than its limit of <n> bytes" when
// `error` is that of a body past its limit, else empty (the network's own text is shown).
inline std::string OversizeReason(const std::string& what, int64_t limit, const std::string& error) {
  if (!platform::IsResponseTooLarge(error)) return {};
  return "the update service's " + what + " is larger than its limit of " + std::to_string(limit) + " bytes";
}

// For the network dialog, when the service was reached and answered with an HTTP error ("HTTP 404"):
// "the update service has no <what> (HTTP 404)" for a missing file, "the update service could not
// give the <what> (HTTP 503)" for another status; else empty. A service that answers is no network
// fault, and the player is not told to look at their connection.
inline std::string HttpAnswerReason(const std::string& what, const std::string& error) {
  constexpr std::string_view kPrefix = "HTTP ";
  if (!error.starts_with(kPrefix) || error.size() != kPrefix.size() + 3) return {};
  const std::string status = error.substr(kPrefix.size());
  if (status == "404" || status == "410") return "the update service has no " + what + " (" + error + ")";
  return "the update service could not give the " + what + " (" + error + ")";
}

// The reason the dialog shows for a service file that failed: too large, or an HTTP error; empty
// for a network fault.
inline std::string ServiceFileReason(const std::string& what, int64_t limit, const std::string& error) {
  std::string reason = OversizeReason(what, limit, error);
  return reason.empty() ? HttpAnswerReason(what, error) : reason;
}

}  // namespace quill
