#pragma once
// The remote-configuration and event-analytics SDK family as the program sees it: a dependency
// check, remote configuration (defaults, fetch, fetch information, activation, values by key) and
// named events with typed parameters.
//
// The asynchronous operations take a continuation that runs on the main thread, never inside the
// call that started the operation. Before a fetch completes, the fetch information it reports is
// already current.
//
// One SDK serves the process: Current() gives the installed one, or the desktop stand-in
// (DesktopRemoteConfigSdk.h) when none was installed. Main thread only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quill::platform {

enum class DependencyStatus {
  Available,
  UnavailableDisabled,
  UnavailableInvalid,
  UnavailableMissing,
  UnavailablePermission,
  UnavailableUpdaterequired,
  UnavailableUpdating,
  UnavailableOther,
};
std::string_view DependencyStatusName(DependencyStatus status);

// How an asynchronous operation ended.
enum class SdkTaskOutcome { Completed, Faulted, Canceled };

enum class LastFetchStatus { Success, Failure, Pending };
enum class FetchFailureReason { Invalid, Throttled, Error };

struct ConfigInfo {
  LastFetchStatus lastFetchStatus = LastFetchStatus::Success;
  FetchFailureReason lastFetchFailureReason = FetchFailureReason::Invalid;
  std::chrono::system_clock::time_point fetchTime{};         // of the last successful fetch
  std::chrono::system_clock::time_point throttledEndTime{};  // end of the throttling period
};

// A typed event parameter; a value may be nothing (a script value that had no text).
struct EventParameter {
  std::string name;
  std::variant<std::monostate, int64_t, double, std::string> value;
  friend bool operator==(const EventParameter&, const EventParameter&) = default;
};

class RemoteConfigSdk {
 public:
  RemoteConfigSdk() = default;
  RemoteConfigSdk(const RemoteConfigSdk&) = delete;
  RemoteConfigSdk& operator=(const RemoteConfigSdk&) = delete;
  virtual ~RemoteConfigSdk() = default;

  virtual void CheckAndFixDependencies(std::function<void(DependencyStatus)> then) = 0;

  virtual void SetDefaults(std::map<std::string, std::string> defaults) = 0;
  // A fetch that accepts cached values younger than `cacheExpiration` (zero: always ask).
  virtual void Fetch(std::chrono::seconds cacheExpiration,
                     std::function<void(SdkTaskOutcome)> then) = 0;
  virtual ConfigInfo Info() const = 0;
  // Makes the last fetched values the active ones. False when there was nothing new to activate.
  virtual bool Activate() = 0;
  // The active fetched value, else the default, else empty text.
  virtual std::string GetValue(std::string_view key) const = 0;

  virtual void LogEvent(std::string_view name) = 0;
  virtual void LogEvent(std::string_view name, const std::vector<EventParameter>& parameters) = 0;

  static RemoteConfigSdk& Current();
  // Replaces the process's SDK; nullptr goes back to the desktop stand-in.
  static void Install(std::unique_ptr<RemoteConfigSdk> sdk);
};

}  // namespace quill::platform
