#pragma once
// A scriptable attribution SDK for tests: records what the code under test did and keeps the
// configuration it started with, so the test raises any report through its callbacks.
//
//   auto fake = std::make_unique<FakeAttributionSdk>();
//   FakeAttributionSdk& attribution = *fake;
//   AttributionSdk::Install(std::move(fake));
//   ... code under test starts the SDK ...
//   attribution.starts.back().eventSuccess({...});
//
// Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "platform/sdk/AttributionSdk.h"

namespace quill::platform {

class FakeAttributionSdk final : public AttributionSdk {
 public:
  void Start(AttributionConfig config) override { starts.push_back(std::move(config)); }
  void TrackEvent(const AttributionEvent& event) override { events.push_back(event); }
  void AddSessionCallbackParameter(std::string key, std::optional<std::string> value) override {
    sessionParameters.emplace_back(std::move(key), std::move(value));
  }

  // What the code under test did, in order.
  std::vector<AttributionConfig> starts;
  std::vector<AttributionEvent> events;
  std::vector<AttributionParameter> sessionParameters;
};

}  // namespace quill::platform
