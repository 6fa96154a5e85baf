/*
 * Fetches key/values over the web client and serves them to the game in two stages: a finished
 * fetch parks its values, and Activate makes them the ones GetValue reads, with the defaults
 * beneath. Fetch either settles at once, from the cache or with a refusal, or starts a request
 * that is polled each frame until Conclude sorts out its result. Every path ends in Finish, which
 * records the status and posts the callback. All of this works on one shared State, which a
 * running fetch keeps alive even if the SDK object is destroyed. Events take a separate path,
 * straight to a journal file.
 */
#include "platform/sdk/DesktopRemoteConfigSdk.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/BoundedJson.h"
#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/native/FramePoll.h"
#include "platform/sdk/SdkSupport.h"
#include "platform/web/WebRequest.h"

namespace quill::platform {

using SystemClock = std::chrono::system_clock;

// Values move one way, from fetched to active, and only in Activate. The defaults are never mixed
// into either map, so they can be set before or after a fetch.
struct DesktopRemoteConfigSdk::State {
  DesktopRemoteConfigSettings settings;
  ConfigInfo info;
  std::map<std::string, std::string> defaults;
  std::map<std::string, std::string> fetched;
  std::map<std::string, std::string> active;
  bool fetchedWaiting = false;  // fetched values not activated yet
  bool everFetched = false;
};

namespace {

using State = DesktopRemoteConfigSdk::State;

// The status is stored before the callback is posted, so the callback already finds this result in
// Info. Posting also means that Fetch never calls back from inside itself, even when it answers
// from the cache. Callers set fetchTime or throttledEndTime first, since this function leaves both
// alone.
void Finish(const std::shared_ptr<State>& s, LastFetchStatus status, FetchFailureReason reason,
            SdkTaskOutcome outcome, std::function<void(SdkTaskOutcome)> then) {
  s->info.lastFetchStatus = status;
  s->info.lastFetchFailureReason = reason;
  if (then) Engine::Current().PostCall([then = std::move(then), outcome] { then(outcome); });
}

// Seconds named by a "Retry-After" header, when it gives a number of them.
std::optional<int> RetryAfterSeconds(const WebRequest& request) {
  std::optional<std::string_view> header = FindHeader(request.ResponseHeaders(), "Retry-After");
  if (!header) return std::nullopt;
  int seconds = 0;
  // Only leading digits are read: "120" gives 120, while a header holding an HTTP date starts with
  // a letter and gives nothing, as does a number too large for int. The caller then uses the
  // configured period.
  const auto [ptr, error] =
      std::from_chars(header->data(), header->data() + header->size(), seconds);
  if (error != std::errc() || seconds < 0) return std::nullopt;
  return seconds;
}

// The end of one fetch, once its transfer is done.
void Conclude(const std::shared_ptr<State>& s, const WebRequest& request,
              std::function<void(SdkTaskOutcome)> then) {
  // Tested before Error(), since a 429 that also carried an error text would otherwise end as a
  // plain error and start no throttling period.
  if (request.StatusCode() == 429) {
    const int seconds = RetryAfterSeconds(request).value_or(s->settings.throttleSeconds);
    s->info.throttledEndTime = SystemClock::now() + std::chrono::seconds(seconds);
    return Finish(s, LastFetchStatus::Failure, FetchFailureReason::Throttled,
                  SdkTaskOutcome::Faulted, std::move(then));
  }
  if (!request.Error().empty()) {
    LogWarning("remote config: fetch failed: " + request.Error());
    // Cancellation is recognised by this exact text from the web client; with any other wording
    // the fetch counts as faulted.
    const bool stopped = request.Error() == "network stopped";
    return Finish(s, LastFetchStatus::Failure, FetchFailureReason::Error,
                  stopped ? SdkTaskOutcome::Canceled : SdkTaskOutcome::Faulted, std::move(then));
  }
  std::string why;
  std::optional<std::map<std::string, std::string>> values =
      ReadRemoteConfigValues(request.Text(), &why);
  // A refused body leaves the previously fetched values and their fetch time in place, so the
  // cache check in Fetch goes on using the last good answer.
  if (!values) {
    LogWarning("remote config: the answer from " + request.Location() + " is refused: " + why);
    return Finish(s, LastFetchStatus::Failure, FetchFailureReason::Error, SdkTaskOutcome::Faulted,
                  std::move(then));
  }
  // The new answer replaces the earlier one as a whole, including values that were never
  // activated; keys it lacks are gone, not merged.
  s->fetched = std::move(*values);
  s->fetchedWaiting = true;
  s->everFetched = true;
  s->info.fetchTime = SystemClock::now();
  // Invalid serves as the failure reason of a fetch that did not fail.
  Finish(s, LastFetchStatus::Success, FetchFailureReason::Invalid, SdkTaskOutcome::Completed,
         std::move(then));
}

}  // namespace

// For example, {"a":"x","b":5,"c":true} gives a = x, b = 5 and c = true, all as strings. The
// caller must pass a `why` that points to a string, as it is written without a check.
std::optional<std::map<std::string, std::string>> ReadRemoteConfigValues(std::string_view body,
                                                                          std::string* why) {
  const auto object =
      ParseBoundedJson(body, static_cast<size_t>(DesktopRemoteConfigSdk::kMaxAnswerBytes), why);
  if (!object) return std::nullopt;
  if (!object->is_object()) {
    *why = "no JSON object";
    return std::nullopt;
  }
  std::map<std::string, std::string> values;
  for (const auto& [key, value] : object->items()) {
    values[key] = value.is_string() ? value.get<std::string>() : JsonText(value);
  }
  return values;
}

DesktopRemoteConfigSdk::DesktopRemoteConfigSdk(DesktopRemoteConfigSettings settings)
    : state_(std::make_shared<State>()) {
  state_->settings = std::move(settings);
}

DesktopRemoteConfigSdk::~DesktopRemoteConfigSdk() = default;

DesktopRemoteConfigSettings DesktopRemoteConfigSdk::FromBuildSettings() {
  const BuildSettings& settings = BuildSettings::Current();
  DesktopRemoteConfigSettings result;
  result.url = settings.GetString("remoteConfig.url");
  result.fetchTimeoutSeconds =
      static_cast<double>(settings.GetInt("remoteConfig.fetchTimeoutSeconds", 30));
  result.throttleSeconds = static_cast<int>(settings.GetInt("remoteConfig.throttleSeconds", 60));
  return result;
}

void DesktopRemoteConfigSdk::CheckAndFixDependencies(std::function<void(DependencyStatus)> then) {
  if (then)
    Engine::Current().PostCall([then = std::move(then)] { then(DependencyStatus::Available); });
}

// Replaces the whole set of defaults; keys from an earlier call do not remain.
void DesktopRemoteConfigSdk::SetDefaults(std::map<std::string, std::string> defaults) {
  state_->defaults = std::move(defaults);
}

void DesktopRemoteConfigSdk::Fetch(std::chrono::seconds cacheExpiration,
                                   std::function<void(SdkTaskOutcome)> then) {
  const std::shared_ptr<State>& s = state_;
  const SystemClock::time_point now = SystemClock::now();
  // The cache comes before the throttling check, so a fresh answer still completes during a
  // throttling period. With an expiration of 3600 s, values fetched 600 s ago complete without a
  // request; an expiration of 0 skips the cache. everFetched is needed because fetchTime has no
  // meaning before the first success.
  if (cacheExpiration.count() > 0 && s->everFetched && now - s->info.fetchTime < cacheExpiration) {
    return Finish(s, LastFetchStatus::Success, FetchFailureReason::Invalid,
                  SdkTaskOutcome::Completed, std::move(then));
  }
  // A refusal here does not move throttledEndTime, so repeated calls do not prolong the period.
  if (now < s->info.throttledEndTime) {
    return Finish(s, LastFetchStatus::Failure, FetchFailureReason::Throttled,
                  SdkTaskOutcome::Faulted, std::move(then));
  }
  if (s->settings.url.empty()) {
    LogWarning("remote config: no address to fetch from (build setting remoteConfig.url)");
    return Finish(s, LastFetchStatus::Failure, FetchFailureReason::Error, SdkTaskOutcome::Faulted,
                  std::move(then));
  }
  // Set only once the early exits are behind, so Pending always stands for a request about to run.
  s->info.lastFetchStatus = LastFetchStatus::Pending;
  WebRequestOptions options;
  options.timeoutSeconds = s->settings.fetchTimeoutSeconds;
  // The same limit bounds the parser in ReadRemoteConfigValues, so the two must change together.
  options.maxBodyBytes = kMaxAnswerBytes;
  auto request = std::make_shared<WebRequest>(WebRequest::Get(s->settings.url, options));
  // The closure owns the request and a share of the state until the transfer is done. It is
  // mutable so that the callback can be moved out, which happens once, in the call that returns
  // true.
  PollEachFrame([s, request, then = std::move(then)]() mutable {
    if (!request->IsDone()) return false;
    Conclude(s, *request, std::move(then));
    return true;
  });
}

ConfigInfo DesktopRemoteConfigSdk::Info() const { return state_->info; }

bool DesktopRemoteConfigSdk::Activate() {
  if (!state_->fetchedWaiting) return false;
  // Swaps the complete set: a key missing from the new values falls back to its default, even if
  // the previous active set had it. The flag then makes a second call return false until another
  // fetch succeeds.
  state_->active = state_->fetched;
  state_->fetchedWaiting = false;
  return true;
}

// Fetched values that still wait for Activate are not seen here. A key found in neither map gives
// an empty string.
std::string DesktopRemoteConfigSdk::GetValue(std::string_view key) const {
  const std::string name(key);
  if (auto it = state_->active.find(name); it != state_->active.end()) return it->second;
  if (auto it = state_->defaults.find(name); it != state_->defaults.end()) return it->second;
  return "";
}

void DesktopRemoteConfigSdk::LogEvent(std::string_view name) { LogEvent(name, {}); }

void DesktopRemoteConfigSdk::LogEvent(std::string_view name,
                                      const std::vector<EventParameter>& parameters) {
  // Starting from an explicit array makes an event without parameters write [] instead of null.
  nlohmann::json list = nlohmann::json::array();
  for (const EventParameter& p : parameters) {
    std::visit(
        [&](const auto& value) {
          // A parameter without a value has no JSON conversion of its own, so it is written as
          // null beside its name.
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::monostate>) {
            list.push_back({p.name, nullptr});
          } else {
            list.push_back({p.name, value});
          }
        },
        p.value);
  }
  AppendJsonLine(SdkFolder("remote_config") / "events.jsonl",
                 {{"name", name}, {"parameters", list}, {"time", UtcTimeText(SystemClock::now())}});
}

}  // namespace quill::platform
