#pragma once
// The ad-mediation SDK as the program sees it: two ad formats (rewarded and interstitial), each
// loaded, checked and shown by ad unit identifier, with events per format.
//
// Use: subscribe to the "initialised" event, set the SDK key, Initialize; once initialised,
// subscribe the format events and load the units. Every event and callback runs on the main
// thread, never inside the call that caused it (at the earliest in the next frame). Subscribing
// adds a listener; listeners live as long as the SDK (hold weak references in them).
//
// The SDK key is a secret: implementations never write it to the log, and neither may callers.
//
// One SDK serves the process: Current() gives the installed one, or the desktop simulator
// (DesktopAdSdk.h) when none was installed. Main thread only.
#include <functional>
#include <memory>
#include <string>

namespace quill::platform {

// What the SDK reports when it has initialised.
struct AdSdkConfiguration {
  // Whether a consent dialog applies to this user: "Unknown", "Applies" or "DoesNotApply".
  std::string consentDialogState = "Unknown";
};

struct AdErrorInfo {
  int code = 0;
  std::string message;
};

struct AdReward {
  std::string label;
  int amount = 0;
};

struct RewardedAdEvents {
  std::function<void(const std::string& adUnitId)> loaded;
  std::function<void(const std::string& adUnitId, const AdErrorInfo& error)> loadFailed;
  std::function<void(const std::string& adUnitId)> displayed;
  std::function<void(const std::string& adUnitId, const AdErrorInfo& error)> displayFailed;
  std::function<void(const std::string& adUnitId)> clicked;
  std::function<void(const std::string& adUnitId, const AdReward& reward)> rewardReceived;
  std::function<void(const std::string& adUnitId)> hidden;
  std::function<void(const std::string& adUnitId, double revenue)> revenuePaid;
};

struct InterstitialAdEvents {
  std::function<void(const std::string& adUnitId)> loaded;
  std::function<void(const std::string& adUnitId, const AdErrorInfo& error)> loadFailed;
  std::function<void(const std::string& adUnitId)> displayed;
  std::function<void(const std::string& adUnitId, const AdErrorInfo& error)> displayFailed;
  std::function<void(const std::string& adUnitId)> clicked;
  std::function<void(const std::string& adUnitId)> hidden;
};

class AdSdk {
 public:
  using InitializedCallback = std::function<void(const AdSdkConfiguration&)>;

  AdSdk() = default;
  AdSdk(const AdSdk&) = delete;
  AdSdk& operator=(const AdSdk&) = delete;
  virtual ~AdSdk() = default;

  virtual void SubscribeInitialized(InitializedCallback callback) = 0;
  virtual void SetSdkKey(std::string key) = 0;
  // Initialises without a list of ad units; the "initialised" event follows.
  virtual void Initialize() = 0;

  virtual void SubscribeRewardedEvents(RewardedAdEvents events) = 0;
  virtual void LoadRewardedAd(const std::string& adUnitId) = 0;
  virtual bool IsRewardedAdReady(const std::string& adUnitId) const = 0;
  // Shows without placement or custom data.
  virtual void ShowRewardedAd(const std::string& adUnitId) = 0;

  virtual void SubscribeInterstitialEvents(InterstitialAdEvents events) = 0;
  virtual void LoadInterstitial(const std::string& adUnitId) = 0;
  virtual bool IsInterstitialReady(const std::string& adUnitId) const = 0;
  virtual void ShowInterstitial(const std::string& adUnitId) = 0;

  static AdSdk& Current();
  // Replaces the process's SDK; nullptr goes back to the desktop simulator.
  static void Install(std::unique_ptr<AdSdk> sdk);
};

}  // namespace quill::platform
