#pragma once
// A scriptable remote-configuration SDK for tests. Nothing completes by itself: the test finishes
// the dependency check and each fetch, with the fetch information and the service's values it
// chooses; the continuation then runs at once.
//
//   auto fake = std::make_unique<FakeRemoteConfigSdk>();
//   FakeRemoteConfigSdk& remote = *fake;
//   RemoteConfigSdk::Install(std::move(fake));
//   ... code under test checks the dependencies ...
//   remote.CompleteDependencyCheck(DependencyStatus::Available);
//   remote.serviceValues = {{"level_cap", "40"}};
//   remote.CompleteFetch(SdkTaskOutcome::Completed, {LastFetchStatus::Success});
//
// Main thread only.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdk/RemoteConfigSdk.h"

namespace quill::platform {

class FakeRemoteConfigSdk final : public RemoteConfigSdk {
 public:
  struct LoggedEvent {
    std::string name;
    std::optional<std::vector<EventParameter>> parameters;  // nothing: logged by name only
  };

  void CheckAndFixDependencies(std::function<void(DependencyStatus)> then) override;
  void SetDefaults(std::map<std::string, std::string> d) override { defaults = std::move(d); }
  void Fetch(std::chrono::seconds cacheExpiration,
             std::function<void(SdkTaskOutcome)> then) override;
  ConfigInfo Info() const override { return info; }
  bool Activate() override;
  std::string GetValue(std::string_view key) const override;
  void LogEvent(std::string_view name) override { events.push_back({std::string(name), {}}); }
  void LogEvent(std::string_view name, const std::vector<EventParameter>& parameters) override {
    events.push_back({std::string(name), parameters});
  }

  // Runs the oldest waiting dependency-check continuation.
  void CompleteDependencyCheck(DependencyStatus status);
  // Sets the fetch information, then runs the oldest waiting fetch continuation.
  void CompleteFetch(SdkTaskOutcome outcome, ConfigInfo fetchInfo);
  size_t PendingFetches() const { return fetches_.size(); }

  // State the test sets: what the service holds (activated by Activate), the fetch information.
  std::map<std::string, std::string> serviceValues;
  ConfigInfo info;

  // What the code under test did.
  int dependencyChecks = 0;
  std::map<std::string, std::string> defaults;
  std::vector<std::chrono::seconds> fetchExpirations;
  int activations = 0;
  std::map<std::string, std::string> active;
  std::vector<LoggedEvent> events;

 private:
  std::deque<std::function<void(DependencyStatus)>> checks_;
  std::deque<std::function<void(SdkTaskOutcome)>> fetches_;
};

}  // namespace quill::platform
