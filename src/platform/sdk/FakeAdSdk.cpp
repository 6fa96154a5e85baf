/*
 * Records what the code under test asks for and lets the test raise the SDK's events by hand.
 * Subscriptions collect in one list per kind, and each raising method calls the matching callback
 * of every listener before it returns. Loading or showing an ad only notes the unit id and
 * triggers no event. Raising an event does not change the readiness flags either, so a test sets
 * the two separately.
 */
#include "platform/sdk/FakeAdSdk.h"

namespace quill::platform {

namespace {

// Raises one event on a copy of the listener list, so a listener may subscribe more.
template <class L, class Pick, class... Args>
void Raise(const std::vector<L>& listeners, Pick pick, const Args&... args) {
  // A listener that subscribes during the call could make the original vector reallocate under the
  // loop. The added one first hears the next event.
  for (const L& listener : std::vector<L>(listeners)) {
    // `pick` returns a reference to one callback of the listener; those the listener left empty
    // are skipped.
    if (const auto& event = pick(listener)) event(args...);
  }
}

}  // namespace

void FakeAdSdk::SubscribeInitialized(InitializedCallback callback) {
  initialized_.push_back(std::move(callback));
}

void FakeAdSdk::SubscribeRewardedEvents(RewardedAdEvents events) {
  rewarded_.push_back(std::move(events));
}

void FakeAdSdk::SubscribeInterstitialEvents(InterstitialAdEvents events) {
  interstitial_.push_back(std::move(events));
}

bool FakeAdSdk::IsRewardedAdReady(const std::string& adUnitId) const {
  // Possible in a const method because the list is mutable. The unit id is recorded but does not
  // affect the answer.
  readinessQuestions.push_back(adUnitId);
  return rewardedReady;
}

bool FakeAdSdk::IsInterstitialReady(const std::string& adUnitId) const {
  readinessQuestions.push_back(adUnitId);
  return interstitialReady;
}

// Loops by itself because these listeners are plain callbacks with no member to pick. It does not
// look at initializeCalls, so the event can be raised before Initialize, and more than once.
void FakeAdSdk::CompleteInitialize(AdSdkConfiguration configuration) {
  for (const InitializedCallback& listener : std::vector(initialized_)) {
    if (listener) listener(configuration);
  }
}

// The raising methods check no order: a test may report a unit as hidden that was never loaded.
// The lambda's reference return type avoids copying the callback.
void FakeAdSdk::RewardedLoaded(const std::string& id) {
  Raise(
      rewarded_, [](const auto& l) -> const auto& { return l.loaded; }, id);
}
void FakeAdSdk::RewardedLoadFailed(const std::string& id, AdErrorInfo error) {
  Raise(
      rewarded_, [](const auto& l) -> const auto& { return l.loadFailed; }, id, error);
}
void FakeAdSdk::RewardedDisplayed(const std::string& id) {
  Raise(
      rewarded_, [](const auto& l) -> const auto& { return l.displayed; }, id);
}
void FakeAdSdk::RewardedDisplayFailed(const std::string& id, AdErrorInfo error) {
  Raise(
      rewarded_, [](const auto& l) -> const auto& { return l.displayFailed; }, id, error);
}
// Independent of RewardedHidden, so a test can play the reward before or after the ad closes, or
// leave it out.
void FakeAdSdk::Reward(const std::string& id, AdReward reward) {
  Raise(
      rewarded_, [](const auto& l) -> const auto& { return l.rewardReceived; }, id, reward);
}
void FakeAdSdk::RewardedHidden(const std::string& id) {
  Raise(
      rewarded_, [](const auto& l) -> const auto& { return l.hidden; }, id);
}

// The interstitial events work like the rewarded ones on their own listener list, without a
// reward.
void FakeAdSdk::InterstitialLoaded(const std::string& id) {
  Raise(
      interstitial_, [](const auto& l) -> const auto& { return l.loaded; }, id);
}
void FakeAdSdk::InterstitialLoadFailed(const std::string& id, AdErrorInfo error) {
  Raise(
      interstitial_, [](const auto& l) -> const auto& { return l.loadFailed; }, id, error);
}
void FakeAdSdk::InterstitialDisplayed(const std::string& id) {
  Raise(
      interstitial_, [](const auto& l) -> const auto& { return l.displayed; }, id);
}
void FakeAdSdk::InterstitialDisplayFailed(const std::string& id, AdErrorInfo error) {
  Raise(
      interstitial_, [](const auto& l) -> const auto& { return l.displayFailed; }, id, error);
}
void FakeAdSdk::InterstitialHidden(const std::string& id) {
  Raise(
      interstitial_, [](const auto& l) -> const auto& { return l.hidden; }, id);
}

}  // namespace quill::platform
