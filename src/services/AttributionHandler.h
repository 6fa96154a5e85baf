#pragma once
// Install attribution for the scripts, over the attribution SDK (platform/sdk/AttributionSdk.h).
//
// When the component starts it starts the SDK: sandbox environment and verbose logging when the
// developer switch is on (GameUtility::IsDebugVersion), production and informational logging
// otherwise, the SDK's own lines going to the engine log unchanged, and its six reports logged
// line by line. The application token is the build setting "attribution.appToken", never logged.
//
// LogEvent tracks an event with the parameters of a script's table (EventParams.h); it is ignored
// silently before start-up or without a token, and an overflowing number stops it with an error
// and nothing tracked. AddAnalyticsCallback hands the product-analytics distinct id and the
// account id to the SDK as session parameters, before start-up too.
//
// Main thread only; the SDK delivers its reports there.
#include <optional>
#include <string>

#include "core/MonoSingleton.h"
#include "services/EventParams.h"
#include "services/ServiceError.h"

namespace quill {

class AttributionHandler : public MonoSingleton<AttributionHandler> {
 public:
  bool IsEnabled() const { return isEnabled; }
  ServiceStatus LogEvent(const std::optional<std::string>& token,
                         const std::optional<TableEntries>& table);
  void AddAnalyticsCallback(const std::optional<std::string>& accountId);

 protected:
  void Init() override;
  void OnStart() override;

 private:
  bool isEnabled = false;
  std::string APP_TOKEN;  // secret
};

}  // namespace quill
