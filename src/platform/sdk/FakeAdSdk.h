#pragma once
// A scriptable ad SDK for tests. Nothing happens by itself: the test says which units are ready
// and raises the SDK's events, which reach the subscribed listeners at once.
//
//   auto fake = std::make_unique<FakeAdSdk>();
//   FakeAdSdk& ads = *fake;
//   AdSdk::Install(std::move(fake));
//   ... code under test subscribes and calls Initialize ...
//   ads.CompleteInitialize();
//   ads.rewardedReady = true;
//   ads.Reward("unit", {"coins", 5});
//   ads.RewardedHidden("unit");
//
// Main thread only.
#include <string>
#include <vector>

#include "platform/sdk/AdSdk.h"

namespace quill::platform {

class FakeAdSdk final : public AdSdk {
 public:
  void SubscribeInitialized(InitializedCallback callback) override;
  void SetSdkKey(std::string key) override { sdkKeys.push_back(std::move(key)); }
  void Initialize() override { ++initializeCalls; }

  void SubscribeRewardedEvents(RewardedAdEvents events) override;
  void LoadRewardedAd(const std::string& adUnitId) override { rewardedLoads.push_back(adUnitId); }
  bool IsRewardedAdReady(const std::string& adUnitId) const override;
  void ShowRewardedAd(const std::string& adUnitId) override { rewardedShows.push_back(adUnitId); }

  void SubscribeInterstitialEvents(InterstitialAdEvents events) override;
  void LoadInterstitial(const std::string& adUnitId) override {
    interstitialLoads.push_back(adUnitId);
  }
  bool IsInterstitialReady(const std::string& adUnitId) const override;
  void ShowInterstitial(const std::string& adUnitId) override {
    interstitialShows.push_back(adUnitId);
  }

  // Raises the "initialised" event.
  void CompleteInitialize(AdSdkConfiguration configuration = {});

  void RewardedLoaded(const std::string& id);
  void RewardedLoadFailed(const std::string& id, AdErrorInfo error);
  void RewardedDisplayed(const std::string& id);
  void RewardedDisplayFailed(const std::string& id, AdErrorInfo error);
  void Reward(const std::string& id, AdReward reward);
  void RewardedHidden(const std::string& id);

  void InterstitialLoaded(const std::string& id);
  void InterstitialLoadFailed(const std::string& id, AdErrorInfo error);
  void InterstitialDisplayed(const std::string& id);
  void InterstitialDisplayFailed(const std::string& id, AdErrorInfo error);
  void InterstitialHidden(const std::string& id);

  // State the test sets: the answer of every readiness question of the format.
  bool rewardedReady = false;
  bool interstitialReady = false;

  // What the code under test did.
  std::vector<std::string> sdkKeys;
  int initializeCalls = 0;
  mutable std::vector<std::string> readinessQuestions;  // unit ids, both formats
  std::vector<std::string> rewardedLoads;
  std::vector<std::string> rewardedShows;
  std::vector<std::string> interstitialLoads;
  std::vector<std::string> interstitialShows;
  size_t InitializedListenerCount() const { return initialized_.size(); }
  size_t RewardedListenerCount() const { return rewarded_.size(); }
  size_t InterstitialListenerCount() const { return interstitial_.size(); }

 private:
  std::vector<InitializedCallback> initialized_;
  std::vector<RewardedAdEvents> rewarded_;
  std::vector<InterstitialAdEvents> interstitial_;
};

}  // namespace quill::platform
