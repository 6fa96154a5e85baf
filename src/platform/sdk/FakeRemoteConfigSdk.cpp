/*
 * Lets a test decide when dependency checks and fetches finish, by queuing their continuations
 * until the Complete methods run them, oldest first.
 */
#include "platform/sdk/FakeRemoteConfigSdk.h"

namespace quill::platform {

void FakeRemoteConfigSdk::CheckAndFixDependencies(std::function<void(DependencyStatus)> then) {
  ++dependencyChecks;
  checks_.push_back(std::move(then));
}

void FakeRemoteConfigSdk::Fetch(std::chrono::seconds cacheExpiration,
                                std::function<void(SdkTaskOutcome)> then) {
  fetchExpirations.push_back(cacheExpiration);
  fetches_.push_back(std::move(then));
}

bool FakeRemoteConfigSdk::Activate() {
  ++activations;
  // Copies the values, so later edits to serviceValues stay hidden from GetValue until the next
  // Activate.
  active = serviceValues;
  return true;
}

std::string FakeRemoteConfigSdk::GetValue(std::string_view key) const {
  const std::string name(key);
  if (auto it = active.find(name); it != active.end()) return it->second;
  if (auto it = defaults.find(name); it != defaults.end()) return it->second;
  return "";
}

void FakeRemoteConfigSdk::CompleteDependencyCheck(DependencyStatus status) {
  if (checks_.empty()) return;
  // Taken off the queue before it runs, so a continuation that starts another check queues it
  // normally.
  auto then = std::move(checks_.front());
  checks_.pop_front();
  if (then) then(status);
}

void FakeRemoteConfigSdk::CompleteFetch(SdkTaskOutcome outcome, ConfigInfo fetchInfo) {
  // Set before the continuation runs, which can then read it through Info.
  info = fetchInfo;
  if (fetches_.empty()) return;
  auto then = std::move(fetches_.front());
  fetches_.pop_front();
  if (then) then(outcome);
}

}  // namespace quill::platform
