#pragma once
// Remote configuration and event analytics for the scripts, over the remote-configuration SDK
// (platform/sdk/RemoteConfigSdk.h).
//
// When the component starts it has the SDK check its dependencies; once they are available it
// installs the local defaults (fetch_data), starts the first fetch — always asking the service,
// never its cache — and counts as initialised. A successful fetch activates its values; from then
// on GetValueByKey answers from the SDK (fetched value, else default, else empty text), before that
// from fetch_data ("false" for a key without a default). No fetch is retried by itself.
//
// LogEvent forwards a named event with the typed parameters of a script's table (EventParams.h);
// it is ignored silently before initialisation or without a name, and an overflowing number stops
// it with an error and nothing logged to the SDK.
//
// Main thread only; the SDK's continuations run there.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/MonoSingleton.h"
#include "platform/sdk/RemoteConfigSdk.h"
#include "services/EventParams.h"
#include "services/ServiceError.h"

namespace quill {

class RemoteConfigHandler : public MonoSingleton<RemoteConfigHandler> {
 public:
  // The completion of one fetch: done once the fetch's result has been handled.
  class FetchCompletion {
   public:
    bool IsDone() const { return done_; }

   private:
    friend class RemoteConfigHandler;
    bool done_ = false;
  };

  bool IsInited() const { return remoteConfigInitialized; }
  // Starts a fetch; the caller need not wait for the completion.
  std::shared_ptr<FetchCompletion> FetchDataAsync();
  std::string GetValueByKey(std::string_view key) const;
  bool GetFetchRemoteComplete() const { return fetch_remote_config_complete; }
  ServiceStatus LogEvent(const std::optional<std::string>& name,
                         const std::optional<TableEntries>& table);

  platform::DependencyStatus DependencyStatus() const { return dependencyStatus; }
  const std::map<std::string, std::string>& FetchData() const { return fetch_data; }

 protected:
  void OnStart() override;

 private:
  void InitializeRemoteConfig();
  void FetchComplete(platform::SdkTaskOutcome outcome);

  platform::DependencyStatus dependencyStatus = platform::DependencyStatus::UnavailableOther;
  bool remoteConfigInitialized = false;
  bool fetch_remote_config_complete = false;
  std::map<std::string, std::string> fetch_data = {{"aduser_ios", "true"},
                                                   {"aduser_android", "true"}};
};

}  // namespace quill
