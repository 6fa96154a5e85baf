#pragma once
// The install-attribution SDK as the program sees it: start it once with a configuration
// (application token, environment, log level and sink, six report callbacks), track events with
// callback parameters, and add session callback parameters that go with every later report.
//
// Every callback runs on the main thread, never inside the call that caused it. The application
// token is a secret: implementations never write it to the log, and neither may callers.
//
// One SDK serves the process: Current() gives the installed one, or the desktop stand-in
// (DesktopAttributionSdk.h) when none was installed. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quill::platform {

enum class AttributionEnvironment { Sandbox, Production };
enum class AttributionLogLevel { Verbose, Debug, Info, Warn, Error, Assert, Suppress };

// A field the SDK did not give is nothing.
struct AttributionEventSuccess {
  std::optional<std::string> message, timestamp, adid, eventToken, callbackId;
  std::optional<std::string> jsonResponse;  // JSON text
};
struct AttributionEventFailure : AttributionEventSuccess {
  bool willRetry = false;
};
struct AttributionSessionSuccess {
  std::optional<std::string> message, timestamp, adid;
  std::optional<std::string> jsonResponse;  // JSON text
};
struct AttributionSessionFailure : AttributionSessionSuccess {
  bool willRetry = false;
};
struct AttributionData {
  std::optional<std::string> trackerName, trackerToken, network, campaign, adgroup, creative,
      clickLabel, adid;
};

// A (key, value) pair sent with an event or a session; a value may be nothing.
using AttributionParameter = std::pair<std::string, std::optional<std::string>>;

struct AttributionConfig {
  std::string appToken;  // secret
  AttributionEnvironment environment = AttributionEnvironment::Production;
  AttributionLogLevel logLevel = AttributionLogLevel::Info;
  // Where the SDK writes its own log lines (those at or above the log level).
  std::function<void(std::string_view line)> logSink;
  std::function<void(const AttributionEventSuccess&)> eventSuccess;
  std::function<void(const AttributionEventFailure&)> eventFailure;
  std::function<void(const AttributionSessionSuccess&)> sessionSuccess;
  std::function<void(const AttributionSessionFailure&)> sessionFailure;
  // The URL of a deferred deep link, or nothing.
  std::function<void(const std::optional<std::string>& url)> deferredDeeplink;
  std::function<void(const AttributionData&)> attributionChanged;
};

struct AttributionEvent {
  explicit AttributionEvent(std::string eventToken) : token(std::move(eventToken)) {}
  void AddCallbackParameter(std::string key, std::optional<std::string> value) {
    callbackParameters.emplace_back(std::move(key), std::move(value));
  }
  std::string token;
  std::vector<AttributionParameter> callbackParameters;
};

class AttributionSdk {
 public:
  AttributionSdk() = default;
  AttributionSdk(const AttributionSdk&) = delete;
  AttributionSdk& operator=(const AttributionSdk&) = delete;
  virtual ~AttributionSdk() = default;

  virtual void Start(AttributionConfig config) = 0;
  virtual void TrackEvent(const AttributionEvent& event) = 0;
  // Allowed before Start; a key added again replaces its value.
  virtual void AddSessionCallbackParameter(std::string key, std::optional<std::string> value) = 0;

  static AttributionSdk& Current();
  // Replaces the process's SDK; nullptr goes back to the desktop stand-in.
  static void Install(std::unique_ptr<AttributionSdk> sdk);
};

}  // namespace quill::platform
