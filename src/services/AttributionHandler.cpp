/*
 * Starts the attribution SDK, logs what it reports and sends it events and session parameters.
 * OnStart fills one configuration with the token from Init, the environment and the report
 * functions, starts the SDK with it and then opens LogEvent through isEnabled. The report
 * functions are free functions that hold no pointer to the handler, so they don't depend on its
 * lifetime.
 */
#include "services/AttributionHandler.h"

#include "foundation/Format.h"
#include "foundation/GameUtility.h"
#include "platform/BuildSettings.h"
#include "platform/Log.h"
#include "platform/sdk/AttributionSdk.h"
#include "services/AnalyticsHandler.h"

namespace quill {

namespace {

using platform::Log;

platform::AttributionSdk& Sdk() { return platform::AttributionSdk::Current(); }

const char* Flag(bool value) { return value ? "True" : "False"; }

// One line for a field the SDK gave; nothing for one it did not.
void Field(const char* name, const std::optional<std::string>& value) {
  if (value) Log(name + *value);
}

// Failure reports are passed here too, so their type must stay convertible to the success type;
// only willRetry is logged separately. SessionFields relies on the same.
void EventFields(const platform::AttributionEventSuccess& e) {
  Field("Message: ", e.message);
  Field("Timestamp: ", e.timestamp);
  Field("Adid: ", e.adid);
  Field("EventToken: ", e.eventToken);
  Field("CallbackId: ", e.callbackId);
  Field("JsonResponse: ", e.jsonResponse);
}

void SessionFields(const platform::AttributionSessionSuccess& s) {
  Field("Message: ", s.message);
  Field("Timestamp: ", s.timestamp);
  Field("Adid: ", s.adid);
  Field("JsonResponse: ", s.jsonResponse);
}

void EventSuccessCallback(const platform::AttributionEventSuccess& e) {
  Log("Event tracked successfully!");
  EventFields(e);
}

void EventFailureCallback(const platform::AttributionEventFailure& e) {
  Log("Event tracking failed!");
  EventFields(e);
  Log(std::string("WillRetry: ") + Flag(e.willRetry));
}

void SessionSuccessCallback(const platform::AttributionSessionSuccess& s) {
  Log("Session tracked successfully!");
  SessionFields(s);
}

void SessionFailureCallback(const platform::AttributionSessionFailure& s) {
  Log("Session tracking failed!");
  SessionFields(s);
  Log(std::string("WillRetry: ") + Flag(s.willRetry));
}

void DeferredDeeplinkCallback(const std::optional<std::string>& url) {
  Log("Deferred deeplink reported!");
  Log(url ? "Deeplink URL: " + *url : std::string("Deeplink URL is null!"));
}

void AttributionChangedCallback(const platform::AttributionData& a) {
  Log("Attribution changed!");
  Field("Tracker name: ", a.trackerName);
  Field("Tracker token: ", a.trackerToken);
  Field("Network: ", a.network);
  Field("Campaign: ", a.campaign);
  Field("Adgroup: ", a.adgroup);
  Field("Creative: ", a.creative);
  Field("Click label: ", a.clickLabel);
  Field("ADID: ", a.adid);
}

}  // namespace

void AttributionHandler::Init() {
  APP_TOKEN = platform::BuildSettings::Current().GetString("attribution.appToken");
}

void AttributionHandler::OnStart() {
  // One reading of the switch decides both environment and log level, so the two can't disagree; a
  // later flip has no effect on the running SDK.
  const bool debug = GameUtility::IsDebugVersion();
  platform::AttributionConfig config;
  config.appToken = APP_TOKEN;
  config.environment = debug ? platform::AttributionEnvironment::Sandbox
                             : platform::AttributionEnvironment::Production;
  config.logLevel =
      debug ? platform::AttributionLogLevel::Verbose : platform::AttributionLogLevel::Info;
  // The SDK's own log is detail: on the console with --verbose only.
  config.logSink = [](std::string_view line) { platform::LogDebug(line); };
  config.eventSuccess = &EventSuccessCallback;
  config.eventFailure = &EventFailureCallback;
  config.sessionSuccess = &SessionSuccessCallback;
  config.sessionFailure = &SessionFailureCallback;
  config.deferredDeeplink = &DeferredDeeplinkCallback;
  config.attributionChanged = &AttributionChangedCallback;
  // The configuration is moved away here, so every field has to be set above this line.
  Sdk().Start(std::move(config));
  isEnabled = true;
}

ServiceStatus AttributionHandler::LogEvent(const std::optional<std::string>& token,
                                           const std::optional<TableEntries>& table) {
  // The empty status means no error, so a caller can't tell an ignored event from a tracked one.
  if (!token || !isEnabled) return std::nullopt;
  Log("-------- Vantor LogEvent -------- token = " + *token);
  platform::AttributionEvent event(*token);
  if (table) {
    ServiceResult<std::vector<TextParameter>> parameters = ConvertToTextParameters(*table);
    // Leaves before TrackEvent, so one bad parameter stops the whole event and it is never sent
    // with part of its parameters.
    if (!parameters.Ok()) return parameters.Error();
    // Binding by reference lets the texts be moved out of the result, which isn't used again.
    for (auto& [key, value] : parameters.Value()) {
      event.AddCallbackParameter(std::move(key), std::move(value));
    }
  }
  Sdk().TrackEvent(event);
  return std::nullopt;
}

// Doesn't test isEnabled, unlike LogEvent. It does need AnalyticsHandler, which supplies the
// distinct id.
void AttributionHandler::AddAnalyticsCallback(const std::optional<std::string>& accountId) {
  // The log line shows a missing account as empty text, while the SDK call below is given the
  // optional itself.
  Log(FormatComposite(
      "-------Vantor AddAnalyticsCallback --------distinct_id = {0}, account_id = {1}",
      {AnalyticsHandler::Instance().GetDistinctId(), accountId.value_or("")}));
  Sdk().AddSessionCallbackParameter("qo_distinct_id", AnalyticsHandler::Instance().GetDistinctId());
  Sdk().AddSessionCallbackParameter("qo_account_id", accountId);
}

}  // namespace quill
