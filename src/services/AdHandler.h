#pragma once
// Rewarded and interstitial ads for the scripts, over the ad SDK (platform/sdk/AdSdk.h).
//
// The handler keeps one ad of each format loaded: it loads both once the SDK reports itself
// initialised, loads again after every show, and retries a failed load after 2, 4, 8, 16, 32 and
// then 64 seconds of game time (engine timers on this component). Each show request ends in one
// RewardAdErrorCode handed to the request's callback: an interstitial request succeeds when the ad
// is displayed, a rewarded one only when the ad closes after its reward. A format holds one pending
// callback; a new request replaces it and the replaced one never fires. Load failures never reach
// a caller.
//
// The SDK key and the two ad unit identifiers are the build settings "ads.sdkKey",
// "ads.rewardedAdUnitId" and "ads.interstitialAdUnitId", read when the handler is created; the key
// is never logged.
//
// Main thread only; the SDK delivers its events there. A callback runs with the slot already
// cleared, so it may place the next request itself.
#include <cstdint>
#include <functional>
#include <string>

#include "core/MonoSingleton.h"

namespace quill::platform {
struct AdSdkConfiguration;
struct AdErrorInfo;
struct AdReward;
}  // namespace quill::platform

namespace quill {

enum class RewardAdErrorCode : int32_t {
  SUCCESS = 0,
  IN_EDITOR = 1,
  NOT_INIT = 2,
  NOT_READY = 3,
  DISPLAYE_FAILED = 4,
  DISMISSED_WITHOUT_REWARD = 5,
};

class AdHandler : public MonoSingleton<AdHandler> {
 public:
  // Receives the RewardAdErrorCode of a show request as an integer.
  using AdCallback = std::function<void(int32_t code)>;

  bool HasRewardedAd();
  bool HasInterstitialAd();
  // An empty callback is allowed: the request is shown, and its result only logged.
  void ShowRewardedAd(AdCallback callback);
  void ShowInterstitialAd(AdCallback callback);

  // The log text of a result code: codes 1 to 5 have their own, every other value "Success.".
  static std::string GetAdLog(int32_t code);
  // 2 to the power min(6, attempt) seconds.
  static double RetryDelaySeconds(int32_t attempt);

  bool IsSDKInitialized() const { return isSDKInitialized; }
  bool GrantedReward() const { return grantedReward; }
  int32_t RewardedRetryAttempt() const { return rewardedRetryAttempt; }
  int32_t InterstitialRetryAttempt() const { return interstitialRetryAttempt; }

 protected:
  void Init() override;
  void OnStart() override;

 private:
  void OnSdkInitialized(const platform::AdSdkConfiguration& configuration);
  void InitializeRewardedAds();
  void InitializeInterstitialAds();
  void LoadRewardedAd();
  void LoadInterstitialAd();
  void OnRewardedAdCallback(int32_t code);
  void OnInterstitialAdCallback(int32_t code);

  void OnRewardedAdLoaded(const std::string& adUnitId);
  void OnRewardedAdLoadFailed(const std::string& adUnitId, const platform::AdErrorInfo& error);
  void OnRewardedAdReceivedReward(const std::string& adUnitId, const platform::AdReward& reward);
  void OnRewardedAdHidden(const std::string& adUnitId);
  void OnRewardedAdDisplayFailed(const std::string& adUnitId, const platform::AdErrorInfo& error);
  void OnInterstitialLoaded(const std::string& adUnitId);
  void OnInterstitialLoadFailed(const std::string& adUnitId, const platform::AdErrorInfo& error);
  void OnInterstitialDisplayed(const std::string& adUnitId);
  void OnInterstitialHidden(const std::string& adUnitId);
  void OnInterstitialDisplayFailed(const std::string& adUnitId, const platform::AdErrorInfo& error);

  bool isSDKInitialized = false;
  bool grantedReward = false;
  int32_t rewardedRetryAttempt = 0;
  int32_t interstitialRetryAttempt = 0;
  AdCallback rewardedAdCallback;
  AdCallback interstitialAdCallback;

  std::string sdkKey_;  // secret
  std::string rewardedAdUnitId_;
  std::string interstitialAdUnitId_;
};

}  // namespace quill
