#pragma once
// The product-analytics SDK as the program sees it. Its entry point is a component: the program
// puts AnalyticsSdkHost on an inactive scene object, fills in its settings (logging, network
// policy, one token per project), then activates it, and the SDK initialises from those settings.
// Afterwards: automatic tracking of application events, the user's identifiers, login and logout.
// An empty `appId` names the default project, the first token's.
//
// One SDK serves the process: Current() gives the installed one, or the desktop stand-in
// (DesktopAnalyticsSdk.h) when none was installed. Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"

namespace quill::platform {

enum class AnalyticsMode { Normal, Debug };
enum class AnalyticsNetworkType { Default, Wifi, All };

struct AnalyticsToken {
  std::string appId;
  std::string serverUrl;  // the receiver's HTTPS origin
  AnalyticsMode mode = AnalyticsMode::Normal;
  std::string timeZone = "Local";
};

struct AnalyticsSettings {
  bool enableLog = false;
  AnalyticsNetworkType networkType = AnalyticsNetworkType::Default;
  std::vector<AnalyticsToken> tokens;
};

// Automatic events, as a bit set.
enum AnalyticsAutoTrack : unsigned {
  kAutoTrackAppStart = 1u << 0,
  kAutoTrackAppEnd = 1u << 1,
  kAutoTrackAppCrash = 1u << 2,
  kAutoTrackAppInstall = 1u << 3,
  kAutoTrackAll = kAutoTrackAppStart | kAutoTrackAppEnd | kAutoTrackAppCrash | kAutoTrackAppInstall,
};

class AnalyticsSdk {
 public:
  AnalyticsSdk() = default;
  AnalyticsSdk(const AnalyticsSdk&) = delete;
  AnalyticsSdk& operator=(const AnalyticsSdk&) = delete;
  virtual ~AnalyticsSdk() = default;

  // Called by AnalyticsSdkHost when its object is activated.
  virtual void Initialize(const AnalyticsSettings& settings) = 0;
  virtual bool IsInitialized() const = 0;
  virtual void EnableAutoTrack(unsigned events, std::string_view appId) = 0;
  virtual std::string GetDistinctId(std::string_view appId) = 0;
  virtual std::string GetDeviceId() = 0;
  virtual void Login(std::string_view accountId, std::string_view appId) = 0;
  virtual void Logout(std::string_view appId) = 0;
  // Application events, forwarded by AnalyticsSdkHost.
  virtual void OnApplicationPause(bool paused) = 0;
  virtual void OnApplicationQuit() = 0;

  static AnalyticsSdk& Current();
  // Replaces the process's SDK; nullptr goes back to the desktop stand-in.
  static void Install(std::unique_ptr<AnalyticsSdk> sdk);
};

// The SDK's component. Owned by its scene object, like every component.
class AnalyticsSdkHost final : public Component {
 public:
  // Read when the object is activated.
  AnalyticsSettings settings;

  // Activates this component's object and initialises the SDK with `settings` at once.
  void Activate();

  void OnPause(bool paused) override;
  void OnQuit() override;
};

}  // namespace quill::platform
