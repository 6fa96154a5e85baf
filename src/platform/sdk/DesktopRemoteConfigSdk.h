#pragma once
// The remote-configuration and event-analytics SDK on this desktop platform.
//
//   remoteConfig.url                    address of a JSON object of key/values, fetched with the
//                                       web client (http, https or a file)
//   remoteConfig.fetchTimeoutSeconds    limit on one fetch (default 30)
//   remoteConfig.throttleSeconds        throttling period after an HTTP 429 answer that names
//                                       none in "Retry-After" (default 60)
//
// The dependency check answers Available in the next frame. A fetch reports Pending while it
// runs, then: Success with the values (a string value as it is, any other JSON value as its JSON
// text) waiting for Activate; Failure/Throttled after an HTTP 429 answer, and at once for every
// fetch until the throttling period ends; Failure/Error for a failed transfer, another HTTP error,
// a body longer than kMaxAnswerBytes or nested deeper than kMaxJsonDepth (BoundedJson.h), a body
// that is no JSON object, or no address. A fetch younger than a non-zero cache expiration
// completes from the cache without a request. Values live for the run. Events are appended to
// <persistent root>/sdk/remote_config/events.jsonl as {"name","parameters":[[name,value],...],
// "time"}.
//
// Main thread only; REQUIRES a running engine for every call but construction.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sdk/RemoteConfigSdk.h"

namespace quill::platform {

struct DesktopRemoteConfigSettings {
  std::string url;
  double fetchTimeoutSeconds = 30;
  int throttleSeconds = 60;
};

// The key/values of a fetched reply: a string value as it is, any other JSON value as its JSON
// text. Nothing, with the reason in `why`, when the body is past the JSON limits or no JSON object.
std::optional<std::map<std::string, std::string>> ReadRemoteConfigValues(std::string_view body,
                                                                          std::string* why);

class DesktopRemoteConfigSdk final : public RemoteConfigSdk {
 public:
  // A configuration is a flat object of short values: a few kilobytes, and 1 MiB is hundreds of
  // times the largest a game keeps. The answer is unsigned, so it is cut there while it arrives.
  static constexpr int64_t kMaxAnswerBytes = int64_t{1} << 20;

  explicit DesktopRemoteConfigSdk(DesktopRemoteConfigSettings settings);
  ~DesktopRemoteConfigSdk() override;
  static DesktopRemoteConfigSettings FromBuildSettings();

  void CheckAndFixDependencies(std::function<void(DependencyStatus)> then) override;
  void SetDefaults(std::map<std::string, std::string> defaults) override;
  void Fetch(std::chrono::seconds cacheExpiration,
             std::function<void(SdkTaskOutcome)> then) override;
  ConfigInfo Info() const override;
  bool Activate() override;
  std::string GetValue(std::string_view key) const override;
  void LogEvent(std::string_view name) override;
  void LogEvent(std::string_view name, const std::vector<EventParameter>& parameters) override;

  struct State;

 private:
  std::shared_ptr<State> state_;  // shared with the fetches in flight
};

}  // namespace quill::platform
