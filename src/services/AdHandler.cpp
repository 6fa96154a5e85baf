/*
 * Runs the load, show and reload cycle of one rewarded and one interstitial ad from the SDK's
 * events. Init reads the identifiers, OnStart starts the SDK, and OnSdkInitialized subscribes both
 * formats and places their first loads. After that a failed load arms a timer for the next try,
 * and a show that closes or fails leads to the next load. A show request parks its callback in its
 * format's slot; the event handlers, or the request itself when no ad can be shown, empty that
 * slot through OnRewardedAdCallback or OnInterstitialAdCallback.
 */
#include "services/AdHandler.h"

#include <algorithm>

#include "platform/BuildSettings.h"
#include "platform/Log.h"
#include "platform/sdk/AdSdk.h"

namespace quill {

namespace {

constexpr const char* kSdkTag = "[ZOLT SDK] ";
constexpr const char* kRewardedTag = "[ZOLT REWARDED AD] ";
constexpr const char* kInterstitialTag = "[ZOLT INTERSTITIAL AD] ";

int32_t Code(RewardAdErrorCode code) { return static_cast<int32_t>(code); }

const char* Flag(bool value) { return value ? "True" : "False"; }

platform::AdSdk& Sdk() { return platform::AdSdk::Current(); }

// An SDK event handler that reaches the handler only while it lives: the SDK keeps its listeners
// for the process, the handler may be destroyed and made anew.
template <class... Args>
auto Forward(AdHandler* handler, void (AdHandler::*method)(Args...)) {
  // Args is deduced from the method's own signature, so a const reference parameter stays a
  // reference here and the event data is passed through without a copy.
  return [self = platform::Ref<AdHandler>(handler), method](Args... args) {
    // Once the handler is gone the event is dropped without a trace.
    if (AdHandler* live = self.Get()) (live->*method)(args...);
  };
}

// Takes the callback out of its slot, so a request placed by the callback itself is kept.
void Deliver(AdHandler::AdCallback& slot, int32_t code) {
  // The slot must hold a callback: calling an empty std::function throws, so both callers test it
  // first. Clearing the slot after the call instead would wipe out a request placed from inside
  // the callback.
  AdHandler::AdCallback callback = std::move(slot);
  slot = nullptr;
  callback(code);
}

}  // namespace

std::string AdHandler::GetAdLog(int32_t code) {
  switch (static_cast<RewardAdErrorCode>(code)) {
    case RewardAdErrorCode::IN_EDITOR: return "Not supported on Editor.";
    case RewardAdErrorCode::NOT_INIT: return "Not initialized.";
    case RewardAdErrorCode::NOT_READY: return "Not ready.";
    case RewardAdErrorCode::DISPLAYE_FAILED: return "Displaye Failed.";
    case RewardAdErrorCode::DISMISSED_WITHOUT_REWARD: return "Dismissed Without Reward.";
    default: return "Success.";
  }
}

double AdHandler::RetryDelaySeconds(int32_t attempt) {
  // The clamp caps the wait and also keeps the shift in range, since the attempt counters have no
  // upper limit of their own. Attempt 3 gives 1 << 3 = 8, attempt 9 is cut to 6 and gives 64, and
  // a negative attempt gives 1.
  return static_cast<double>(1 << std::clamp(attempt, 0, 6));
}

// Has to run before OnStart, which hands sdkKey_ to the SDK; the ad unit identifiers are first
// used by the loads that follow initialisation.
void AdHandler::Init() {
  const platform::BuildSettings& settings = platform::BuildSettings::Current();
  sdkKey_ = settings.GetString("ads.sdkKey");
  rewardedAdUnitId_ = settings.GetString("ads.rewardedAdUnitId");
  interstitialAdUnitId_ = settings.GetString("ads.interstitialAdUnitId");
}

void AdHandler::OnStart() {
  // 1. Hear when the SDK is ready; 2. give it the key and start it.
  Sdk().SubscribeInitialized(Forward(this, &AdHandler::OnSdkInitialized));
  Sdk().SetSdkKey(sdkKey_);
  Sdk().Initialize();
}

void AdHandler::OnSdkInitialized(const platform::AdSdkConfiguration& configuration) {
  platform::Log(std::string(kSdkTag) +
                "SDK initialized, consent dialog state = " + configuration.consentDialogState);
  // Nothing sets this back to false, so from here on show requests get past their NOT_INIT check.
  isSDKInitialized = true;
  InitializeRewardedAds();
  InitializeInterstitialAds();
}

// Subscribes before the first load, so that the load's outcome already finds its handlers. Without
// them neither a retry nor a reload would follow.
void AdHandler::InitializeRewardedAds() {
  platform::RewardedAdEvents events;
  events.loaded = Forward(this, &AdHandler::OnRewardedAdLoaded);
  events.loadFailed = Forward(this, &AdHandler::OnRewardedAdLoadFailed);
  events.rewardReceived = Forward(this, &AdHandler::OnRewardedAdReceivedReward);
  events.hidden = Forward(this, &AdHandler::OnRewardedAdHidden);
  events.displayFailed = Forward(this, &AdHandler::OnRewardedAdDisplayFailed);
  Sdk().SubscribeRewardedEvents(std::move(events));
  rewardedRetryAttempt = 0;
  LoadRewardedAd();
}

// Unlike the rewarded format this one listens for the displayed event, because that is where an
// interstitial request succeeds.
void AdHandler::InitializeInterstitialAds() {
  platform::InterstitialAdEvents events;
  events.loaded = Forward(this, &AdHandler::OnInterstitialLoaded);
  events.loadFailed = Forward(this, &AdHandler::OnInterstitialLoadFailed);
  events.displayed = Forward(this, &AdHandler::OnInterstitialDisplayed);
  events.hidden = Forward(this, &AdHandler::OnInterstitialHidden);
  events.displayFailed = Forward(this, &AdHandler::OnInterstitialDisplayFailed);
  Sdk().SubscribeInterstitialEvents(std::move(events));
  interstitialRetryAttempt = 0;
  LoadInterstitialAd();
}

// Only places the request; the outcome arrives later in OnRewardedAdLoaded or
// OnRewardedAdLoadFailed. It is reached from the setup, the retry timer and the end of a show,
// whether the ad closed or failed to display.
void AdHandler::LoadRewardedAd() {
  platform::Log(std::string(kSdkTag) + "start to load rewarded ad");
  Sdk().LoadRewardedAd(rewardedAdUnitId_);
}

void AdHandler::LoadInterstitialAd() {
  platform::Log(std::string(kSdkTag) + "start to load interstitial ad");
  Sdk().LoadInterstitial(interstitialAdUnitId_);
}

bool AdHandler::HasRewardedAd() {
  platform::Log(std::string(kSdkTag) +
                "check rewarded ad, isSDKInitialized = " + Flag(isSDKInitialized));
  const bool isReady = Sdk().IsRewardedAdReady(rewardedAdUnitId_);
  platform::Log(std::string(kSdkTag) + "check rewarded ad, isReady = " + Flag(isReady));
  // The SDK is asked even before it is initialised, but its answer counts only together with the
  // flag.
  return isSDKInitialized && isReady;
}

bool AdHandler::HasInterstitialAd() {
  platform::Log(std::string(kSdkTag) +
                "check interstitial ad, isSDKInitialized = " + Flag(isSDKInitialized));
  const bool isReady = Sdk().IsInterstitialReady(interstitialAdUnitId_);
  platform::Log(std::string(kSdkTag) + "check interstitial ad, isReady = " + Flag(isReady));
  return isSDKInitialized && isReady;
}

void AdHandler::ShowRewardedAd(AdCallback callback) {
  // Stored before the checks because the refusals below are delivered through this slot too. A
  // callback still waiting here is overwritten and lost.
  rewardedAdCallback = std::move(callback);
  // A refusal runs the callback at once, before ShowRewardedAd returns to its caller.
  if (!isSDKInitialized) return OnRewardedAdCallback(Code(RewardAdErrorCode::NOT_INIT));
  // The slot stays filled when the ad is shown; OnRewardedAdHidden or OnRewardedAdDisplayFailed
  // empties it later.
  if (Sdk().IsRewardedAdReady(rewardedAdUnitId_)) return Sdk().ShowRewardedAd(rewardedAdUnitId_);
  // A refused request starts no load itself; loading is left to the event handlers and the retry
  // timer.
  OnRewardedAdCallback(Code(RewardAdErrorCode::NOT_READY));
}

// Follows the same steps as ShowRewardedAd, but a shown ad reports back as soon as it is
// displayed, not when it closes.
void AdHandler::ShowInterstitialAd(AdCallback callback) {
  interstitialAdCallback = std::move(callback);
  if (!isSDKInitialized) return OnInterstitialAdCallback(Code(RewardAdErrorCode::NOT_INIT));
  if (Sdk().IsInterstitialReady(interstitialAdUnitId_)) {
    return Sdk().ShowInterstitial(interstitialAdUnitId_);
  }
  OnInterstitialAdCallback(Code(RewardAdErrorCode::NOT_READY));
}

void AdHandler::OnRewardedAdCallback(int32_t code) {
  platform::Log(kRewardedTag + GetAdLog(code));
  // The slot is empty when the request came without a callback or its result was already
  // delivered; the log line above is then all that happens.
  if (!rewardedAdCallback) return;
  // Cleared before the callback runs, so GrantedReward() already reads false inside it and the
  // code is the only sign of the reward there.
  grantedReward = false;
  Deliver(rewardedAdCallback, code);
}

void AdHandler::OnInterstitialAdCallback(int32_t code) {
  platform::Log(kInterstitialTag + GetAdLog(code));
  if (!interstitialAdCallback) return;
  Deliver(interstitialAdCallback, code);
}

// --- rewarded-ad events ---------------------------------------------------------------------

void AdHandler::OnRewardedAdLoaded(const std::string& adUnitId) {
  platform::Log(std::string(kRewardedTag) + "Loaded, adUnitId = " + adUnitId);
  rewardedRetryAttempt = 0;
}

void AdHandler::OnRewardedAdLoadFailed(const std::string& adUnitId,
                                       const platform::AdErrorInfo& error) {
  platform::Log(std::string(kRewardedTag) + "Failed to load, adUnitId = " + adUnitId + "\n" +
                error.message);
  // Counted before the delay is worked out, so the first failure waits RetryDelaySeconds(1) = 2
  // seconds and the third 8. A successful load puts the count back to 0.
  ++rewardedRetryAttempt;
  InvokeRepeating([this] { LoadRewardedAd(); }, RetryDelaySeconds(rewardedRetryAttempt), 0);
}

void AdHandler::OnRewardedAdReceivedReward(const std::string& /*adUnitId*/,
                                           const platform::AdReward& reward) {
  platform::Log(std::string(kRewardedTag) + "Received reward = " + reward.label +
                ", amount = " + std::to_string(reward.amount));
  // Only marks the reward; the request is answered when the ad closes. The mark must be set before
  // the hidden event to count for that show.
  grantedReward = true;
}

void AdHandler::OnRewardedAdHidden(const std::string& /*adUnitId*/) {
  platform::Log(std::string(kRewardedTag) + "Dismissed.");
  // The code is chosen before the call, since OnRewardedAdCallback may clear grantedReward. The
  // script's callback therefore finishes before the next load is placed.
  OnRewardedAdCallback(Code(grantedReward ? RewardAdErrorCode::SUCCESS
                                          : RewardAdErrorCode::DISMISSED_WITHOUT_REWARD));
  LoadRewardedAd();
}

void AdHandler::OnRewardedAdDisplayFailed(const std::string& adUnitId,
                                          const platform::AdErrorInfo& error) {
  platform::Log(std::string(kRewardedTag) + "Failed to display, adUnitId = " + adUnitId + "\n" +
                error.message);
  OnRewardedAdCallback(Code(RewardAdErrorCode::DISPLAYE_FAILED));
  // A failed display is followed by a fresh load as well, otherwise the cycle would stop here.
  LoadRewardedAd();
}

// --- interstitial events --------------------------------------------------------------------

void AdHandler::OnInterstitialLoaded(const std::string& adUnitId) {
  platform::Log(std::string(kInterstitialTag) + "Loaded, adUnitId = " + adUnitId);
  interstitialRetryAttempt = 0;
}

void AdHandler::OnInterstitialLoadFailed(const std::string& adUnitId,
                                         const platform::AdErrorInfo& error) {
  platform::Log(std::string(kInterstitialTag) + "Failed to load, adUnitId = " + adUnitId + "\n" +
                error.message);
  // This count is separate from the rewarded one, so failures of one format don't lengthen the
  // waits of the other.
  ++interstitialRetryAttempt;
  InvokeRepeating([this] { LoadInterstitialAd(); }, RetryDelaySeconds(interstitialRetryAttempt), 0);
}

void AdHandler::OnInterstitialDisplayed(const std::string& /*adUnitId*/) {
  platform::Log(std::string(kInterstitialTag) + "Displayed.");
  // Empties the slot while the ad is still on screen, so the script goes on before the player has
  // closed it.
  OnInterstitialAdCallback(Code(RewardAdErrorCode::SUCCESS));
}

void AdHandler::OnInterstitialHidden(const std::string& /*adUnitId*/) {
  platform::Log(std::string(kInterstitialTag) + "Dismissed.");
  // No result is delivered on closing, as the displayed event has already answered the request.
  LoadInterstitialAd();
}

void AdHandler::OnInterstitialDisplayFailed(const std::string& adUnitId,
                                            const platform::AdErrorInfo& error) {
  platform::Log(std::string(kInterstitialTag) + "Failed to display, adUnitId = " + adUnitId + "\n" +
                error.message);
  OnInterstitialAdCallback(Code(RewardAdErrorCode::DISPLAYE_FAILED));
  LoadInterstitialAd();
}

}  // namespace quill
