/*
 * Fetches remote settings through the SDK, answers lookups from them and forwards analytics
 * events. Control runs from OnStart through the dependency check to InitializeRemoteConfig,
 * FetchDataAsync and FetchComplete, each later step being reached from a callback or the step
 * before. Two flags steer the public methods: remoteConfigInitialized opens LogEvent, and
 * fetch_remote_config_complete switches GetValueByKey from the local defaults to the SDK.
 */
#include "services/RemoteConfigHandler.h"

#include <ctime>

#include "foundation/Format.h"
#include "platform/Log.h"

namespace quill {

namespace {

using platform::Log;

platform::RemoteConfigSdk& Sdk() { return platform::RemoteConfigSdk::Current(); }

std::string LocalTime(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

void RemoteConfigHandler::OnStart() {
  // 1.-3. Ask the SDK to check its dependencies; go on, on the main thread, with the answer.
  Sdk().CheckAndFixDependencies(
      [self = platform::Ref<RemoteConfigHandler>(this)](platform::DependencyStatus status) {
        // The answer may arrive after the component is gone; nothing is touched then.
        if (!self) return;
        self->dependencyStatus = status;
        if (status == platform::DependencyStatus::Available) {
          self->InitializeRemoteConfig();
        } else {
          // Both flags stay false on this path: events are dropped and lookups keep using
          // fetch_data.
          platform::LogError("Could not resolve all Skyfold dependencies: " +
                             std::string(platform::DependencyStatusName(status)));
        }
      });
}

void RemoteConfigHandler::InitializeRemoteConfig() {
  Log("-------- RemoteConfigHandler InitializeRemoteConfig --------");
  // The SDK gets a copy, since GetValueByKey still needs fetch_data until a fetch succeeds.
  Sdk().SetDefaults(std::map<std::string, std::string>(fetch_data));
  FetchDataAsync();
  // Set once the fetch is started, not finished, so events can be sent even if it fails.
  remoteConfigInitialized = true;
}

std::shared_ptr<RemoteConfigHandler::FetchCompletion> RemoteConfigHandler::FetchDataAsync() {
  Log("Fetching data...");
  // Shared by the caller and the callback, so it stays valid when the caller drops it, as
  // InitializeRemoteConfig does.
  auto completion = std::make_shared<FetchCompletion>();
  Sdk().Fetch(std::chrono::seconds(0), [self = platform::Ref<RemoteConfigHandler>(this),
                                        completion](platform::SdkTaskOutcome outcome) {
    if (self) self->FetchComplete(outcome);
    // Set after the result is handled, and also after a failed or cancelled fetch: done does not
    // mean that values arrived.
    completion->done_ = true;
  });
  return completion;
}

void RemoteConfigHandler::FetchComplete(platform::SdkTaskOutcome outcome) {
  switch (outcome) {
    case platform::SdkTaskOutcome::Canceled: Log("Fetch canceled."); break;
    case platform::SdkTaskOutcome::Faulted: Log("Fetch encountered an error."); break;
    case platform::SdkTaskOutcome::Completed: Log("Fetch completed successfully!"); break;
  }
  // The outcome above is only logged; what happens next depends on the status the SDK reports
  // here.
  const platform::ConfigInfo info = Sdk().Info();
  switch (info.lastFetchStatus) {
    case platform::LastFetchStatus::Success:
      Sdk().Activate();
      // Set after Activate, so lookups move to the SDK only once its values are in force. It is
      // not reset, so a later failed fetch leaves them there.
      fetch_remote_config_complete = true;
      Log(FormatComposite("Remote data loaded and ready (last fetch time {0}).",
                          {LocalTime(info.fetchTime)}));
      Log("config_test_string: " + Sdk().GetValue("config_test_string"));
      break;
    case platform::LastFetchStatus::Failure:
      if (info.lastFetchFailureReason == platform::FetchFailureReason::Throttled) {
        Log("Fetch throttled until " + LocalTime(info.throttledEndTime));
      } else if (info.lastFetchFailureReason == platform::FetchFailureReason::Error) {
        Log("Fetch failed for unknown reason");
      }
      break;
    case platform::LastFetchStatus::Pending: Log("Latest Fetch call still pending."); break;
  }
}

std::string RemoteConfigHandler::GetValueByKey(std::string_view key) const {
  if (fetch_remote_config_complete) return Sdk().GetValue(key);
  // Before the first successful fetch "aduser_ios" gives "true", and a key missing from fetch_data
  // gives "false".
  auto it = fetch_data.find(std::string(key));
  return it != fetch_data.end() ? it->second : "false";
}

ServiceStatus RemoteConfigHandler::LogEvent(const std::optional<std::string>& name,
                                            const std::optional<TableEntries>& table) {
  if (!name || !remoteConfigInitialized) return std::nullopt;
  Log("-------- Skyfold LogEvent -------- Event Name = " + *name);
  if (table) {
    ServiceResult<std::vector<TypedParameter>> typed = ConvertToTypedParameters(*table);
    // Returns before any SDK call, so an event is not sent with part of its parameters.
    if (!typed.Ok()) return typed.Error();
    if (!typed.Value().empty()) {
      std::vector<platform::EventParameter> parameters;
      for (TypedParameter& p : typed.Value()) {
        parameters.push_back({std::move(p.key), std::move(p.value)});
      }
      Sdk().LogEvent(*name, parameters);
      return std::nullopt;
    }
  }
  // Reached without a table and also with one that yields no parameters, such as a table with
  // array entries only.
  Sdk().LogEvent(*name);
  return std::nullopt;
}

}  // namespace quill
