#pragma once
// The attribution SDK on this desktop platform: reports are journals in the persistent root
// instead of requests to a service.
//
//   <persistent root>/sdk/attribution/adid            this installation's advertising id (32 hex
//                                                     digits), made on the first start, kept
//   <persistent root>/sdk/attribution/sessions.jsonl  one JSON line per start
//   <persistent root>/sdk/attribution/events.jsonl    one JSON line per tracked event
//
// A session line: {"kind":"session","environment","adid","created_at","first_session",
// "session_parameters":[[k,v],...]}; an event line: {"kind":"event","event_token","adid",
// "created_at","callback_parameters":[[k,v],...],"session_parameters":[...]} (a value that is
// nothing is null). Every line written is answered in the next frame by the success callback with
// the line as its JSON response; a line that cannot be written by the failure callback (no retry).
// The first start of an installation also reports its attribution (the organic tracker) and, when
// the build setting "attribution.desktop.deferredDeeplink" holds an address, that deferred deep
// link. Start without an application token, a second Start, and events before Start are refused
// with a line to the log sink. The application token is never written anywhere.
//
// Main thread only; REQUIRES a running engine for every call but construction.
#include <memory>

#include "platform/sdk/AttributionSdk.h"

namespace quill::platform {

class DesktopAttributionSdk final : public AttributionSdk {
 public:
  DesktopAttributionSdk();
  ~DesktopAttributionSdk() override;

  void Start(AttributionConfig config) override;
  void TrackEvent(const AttributionEvent& event) override;
  void AddSessionCallbackParameter(std::string key, std::optional<std::string> value) override;

  struct State;

 private:
  std::shared_ptr<State> state_;  // shared with the callbacks waiting for the next frame
};

}  // namespace quill::platform
