/*
 * Turns each session start and tracked event into one JSON line in a journal, then posts the
 * matching success or failure callback through the engine instead of calling it directly. Start
 * stores the configuration, obtains the installation's id, reports the session and, on a first
 * start, the attribution. TrackEvent works only after that and stamps its lines with the same id
 * and the session parameters held at that moment. All of this shares one State, which the posted
 * callbacks hold as well.
 */
#include "platform/sdk/DesktopAttributionSdk.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/sdk/SdkSupport.h"

namespace quill::platform {

// Held by shared_ptr and captured by each posted callback, so the config and its handlers are
// still there if the SDK object is destroyed before the next frame runs.
struct DesktopAttributionSdk::State {
  AttributionConfig config;
  bool started = false;
  std::string adid;
  std::vector<AttributionParameter> sessionParameters;

  // Levels compare by their order: a text at exactly the configured level passes, a lower one is
  // dropped. Suppress is tested by itself, so it silences every level wherever it stands in that
  // order.
  void Log(AttributionLogLevel level, std::string_view text) const {
    if (config.logLevel == AttributionLogLevel::Suppress || level < config.logLevel) return;
    if (config.logSink) config.logSink("[Attribution]: " + std::string(text));
  }
};

namespace {

using State = DesktopAttributionSdk::State;

// Writes pairs as two-element arrays rather than as an object, which keeps the order of the
// parameters and a key that occurs twice. A key "a" with "1" and a key "b" without a value give
// [["a","1"],["b",null]].
nlohmann::json Pairs(const std::vector<AttributionParameter>& parameters) {
  // Starting from an explicit array makes an empty parameter list come out as [] and not as null.
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [key, value] : parameters) {
    list.push_back({key, value ? nlohmann::json(*value) : nlohmann::json(nullptr)});
  }
  return list;
}

std::string Now() { return UtcTimeText(std::chrono::system_clock::now()); }

template <class F>
void PostNextFrame(F call) {
  Engine::Current().PostCall(std::move(call));
}

void ReportSession(const std::shared_ptr<State>& s, bool firstSession) {
  const std::filesystem::path folder = SdkFolder("attribution");
  const nlohmann::json record = {
      {"kind", "session"},
      {"environment",
       s->config.environment == AttributionEnvironment::Sandbox ? "sandbox" : "production"},
      {"adid", s->adid},
      {"created_at", Now()},
      {"first_session", firstSession},
      {"session_parameters", Pairs(s->sessionParameters)}};
  if (AppendJsonLine(folder / "sessions.jsonl", record)) {
    s->Log(AttributionLogLevel::Info, "Session tracked");
    AttributionSessionSuccess success;
    success.message = "Session tracked";
    // Taken back from the record, not from a second call of Now(), so that the callback and the
    // journal line carry the same time.
    success.timestamp = record["created_at"].get<std::string>();
    success.adid = s->adid;
    success.jsonResponse = JsonText(record);
    // The answer is captured by value because this function has returned by the time the call
    // runs. The handler is looked up in the config only then.
    PostNextFrame([s, success] {
      if (s->config.sessionSuccess) s->config.sessionSuccess(success);
    });
  } else {
    s->Log(AttributionLogLevel::Error, "Session not tracked: the journal cannot be written");
    AttributionSessionFailure failure;
    failure.message = "the session journal cannot be written";
    failure.timestamp = record["created_at"].get<std::string>();
    failure.adid = s->adid;
    PostNextFrame([s, failure] {
      if (s->config.sessionFailure) s->config.sessionFailure(failure);
    });
  }
}

// Called after ReportSession and only when the id was new, so both callbacks here belong to the
// first start alone. Nothing is written to a journal.
void ReportFirstInstall(const std::shared_ptr<State>& s) {
  AttributionData attribution;
  attribution.trackerName = "Organic";
  attribution.trackerToken = "organic";
  attribution.network = "Organic";
  attribution.adid = s->adid;
  std::optional<std::string> deeplink;
  // Without the setting the optional stays empty, and the posted call then skips the deep link
  // handler.
  if (BuildSettings::Current().Has("attribution.desktop.deferredDeeplink")) {
    deeplink = BuildSettings::Current().GetString("attribution.desktop.deferredDeeplink");
  }
  PostNextFrame([s, attribution, deeplink] {
    if (s->config.attributionChanged) s->config.attributionChanged(attribution);
    if (deeplink && s->config.deferredDeeplink) s->config.deferredDeeplink(deeplink);
  });
}

}  // namespace

DesktopAttributionSdk::DesktopAttributionSdk() : state_(std::make_shared<State>()) {}

DesktopAttributionSdk::~DesktopAttributionSdk() = default;

void DesktopAttributionSdk::Start(AttributionConfig config) {
  // Tested before the config is replaced, so a second Start leaves the running configuration
  // untouched and its warning goes to the first log sink.
  if (state_->started) return state_->Log(AttributionLogLevel::Warn, "SDK already started");
  // Stored before the token is checked, because Log reads the level and the sink from it. A
  // refused Start leaves `started` false, so a later Start with a token still goes through.
  state_->config = std::move(config);
  if (state_->config.appToken.empty()) {
    return state_->Log(AttributionLogLevel::Error, "Missing app token; the SDK is not started");
  }
  state_->started = true;
  state_->Log(AttributionLogLevel::Verbose,
              state_->config.environment == AttributionEnvironment::Sandbox
                  ? "Environment: sandbox"
                  : "Environment: production");
  bool firstStart = false;
  // Must come before the two reports, which copy the id into their records and callbacks. The flag
  // set here becomes "first_session" and decides whether the attribution is reported.
  state_->adid = PersistedIdentifier(SdkFolder("attribution") / "adid", &firstStart);
  ReportSession(state_, firstStart);
  if (firstStart) ReportFirstInstall(state_);
}

void DesktopAttributionSdk::TrackEvent(const AttributionEvent& event) {
  const std::shared_ptr<State>& s = state_;
  if (!s->started) return s->Log(AttributionLogLevel::Error, "SDK not started; event dropped");
  // Filled before the checks because all three outcomes use it: both failure paths add only a
  // message, and the success answer starts as a copy of it.
  AttributionEventFailure failure;
  failure.timestamp = Now();
  failure.adid = s->adid;
  failure.eventToken = event.token;
  if (event.token.empty()) {
    s->Log(AttributionLogLevel::Error, "Missing event token");
    failure.message = "Missing event token";
    // `s` is a reference to the member, but capturing it by value copies the shared_ptr, so the
    // call owns a share of the State.
    return PostNextFrame([s, failure] {
      if (s->config.eventFailure) s->config.eventFailure(failure);
    });
  }
  const nlohmann::json record = {{"kind", "event"},
                                 {"event_token", event.token},
                                 {"adid", s->adid},
                                 {"created_at", *failure.timestamp},
                                 {"callback_parameters", Pairs(event.callbackParameters)},
                                 {"session_parameters", Pairs(s->sessionParameters)}};
  if (!AppendJsonLine(SdkFolder("attribution") / "events.jsonl", record)) {
    s->Log(AttributionLogLevel::Error, "Event not tracked: the journal cannot be written");
    failure.message = "the event journal cannot be written";
    return PostNextFrame([s, failure] {
      if (s->config.eventFailure) s->config.eventFailure(failure);
    });
  }
  s->Log(AttributionLogLevel::Info, "Event tracked: " + event.token);
  // Carries over the time, id and token. The message is still unset on this path, since each
  // branch that sets it returns.
  AttributionEventSuccess success = failure;
  success.message = "Event tracked";
  success.jsonResponse = JsonText(record);
  PostNextFrame([s, success] {
    if (s->config.eventSuccess) s->config.eventSuccess(success);
  });
}

// Replaces the value of a known key in its old place, otherwise appends. Setting a=1, b=2, a=3
// leaves a=3, b=2. An empty value stays in the list and is written as null; it does not remove the
// key. There is no check of `started`: parameters added before Start are part of the session line,
// later ones reach only the events that follow.
void DesktopAttributionSdk::AddSessionCallbackParameter(std::string key,
                                                        std::optional<std::string> value) {
  for (auto& [existing, stored] : state_->sessionParameters) {
    if (existing == key) {
      stored = std::move(value);
      return;
    }
  }
  state_->sessionParameters.emplace_back(std::move(key), std::move(value));
}

}  // namespace quill::platform
