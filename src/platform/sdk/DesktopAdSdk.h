#pragma once
// The ad SDK on this desktop platform: a local simulator of ad mediation, configured from the
// build settings.
//
//   ads.simulator.fillPercent             share of loads that fill, 0..100 (default 100)
//   ads.simulator.loadDelayMilliseconds   time a load takes before it fills or fails (default 1000)
//   ads.simulator.showMilliseconds        how long a shown ad plays before it closes (default 3000)
//   ads.simulator.rewardLabel / .rewardAmount   the reward of a rewarded ad (default "coins", 1)
//   ads.simulator.consentDialogState      reported at initialisation (default "DoesNotApply")
//   ads.simulator.seed                    seed of the fill decisions (default: random)
//
// Initialisation completes in the next frame; without an SDK key (SetSdkKey) it logs an error and
// the SDK never reports itself initialised. A load of an initialised SDK ends after the load
// delay as loaded or as failed with code 204 "No fill"; loading a unit that is loading or playing
// does nothing. Showing a loaded ad reports it displayed in the next frame and closes it after the
// play time, a rewarded ad with its reward just before it is hidden; showing an ad that is not
// loaded fails to display. The player watches every ad to its end here. Times are unscaled.
//
// Main thread only; REQUIRES a running engine for every call but construction.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/sdk/AdSdk.h"

namespace quill::platform {

struct DesktopAdConfig {
  int fillPercent = 100;
  int loadDelayMilliseconds = 1000;
  int showMilliseconds = 3000;
  std::string rewardLabel = "coins";
  int rewardAmount = 1;
  std::string consentDialogState = "DoesNotApply";
  std::optional<uint64_t> seed;
};

class DesktopAdSdk final : public AdSdk {
 public:
  explicit DesktopAdSdk(DesktopAdConfig config);
  ~DesktopAdSdk() override;
  static DesktopAdConfig FromBuildSettings();

  void SubscribeInitialized(InitializedCallback callback) override;
  void SetSdkKey(std::string key) override;
  void Initialize() override;

  void SubscribeRewardedEvents(RewardedAdEvents events) override;
  void LoadRewardedAd(const std::string& adUnitId) override;
  bool IsRewardedAdReady(const std::string& adUnitId) const override;
  void ShowRewardedAd(const std::string& adUnitId) override;

  void SubscribeInterstitialEvents(InterstitialAdEvents events) override;
  void LoadInterstitial(const std::string& adUnitId) override;
  bool IsInterstitialReady(const std::string& adUnitId) const override;
  void ShowInterstitial(const std::string& adUnitId) override;

  struct State;

 private:
  std::shared_ptr<State> state_;  // shared with the simulator's pending timers
};

}  // namespace quill::platform
