/*
 * Simulates an ad SDK on the desktop: no ad is fetched or drawn, but loads and shows run through
 * timers and report to the subscribed listeners. Each ad unit moves from Idle to Loading, then to
 * Ready or back to Idle, and from Ready through Playing to Idle. Load, Show and Close drive this
 * for both formats, which differ only in their listener lists and the reward. Initialize must have
 * completed before a load can succeed. The state is shared with the queued calls, so they stay
 * valid if the SDK object goes first.
 */
#include "platform/sdk/DesktopAdSdk.h"

#include <map>
#include <random>
#include <vector>

#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/sdk/SdkSupport.h"

namespace quill::platform {

namespace {

// The values index State::units, so they must stay 0 and 1.
enum class Format { Rewarded, Interstitial };
// Idle must stay first: a unit's map entry starts out as the zero value.
enum class UnitState { Idle, Loading, Ready, Playing };

constexpr int kNoFill = 204;
constexpr int kNotInitialised = -1;
constexpr int kNotReady = -2;

// Hands the call to the engine instead of running it here, so a listener is not entered from
// inside the SDK method that caused the event.
void PostNextFrame(std::function<void()> call) { Engine::Current().PostCall(std::move(call)); }

// Dividing by 1000.0 keeps the fraction: 1500 gives 1.5, where integer division would give 1.
double Seconds(int milliseconds) { return milliseconds / 1000.0; }

}  // namespace

struct DesktopAdSdk::State {
  DesktopAdConfig config;
  std::string sdkKey;  // secret
  bool initializing = false;
  bool initialized = false;
  std::mt19937_64 random;
  std::map<std::string, UnitState> units[2];
  std::vector<InitializedCallback> initializedListeners;
  std::vector<RewardedAdEvents> rewardedListeners;
  std::vector<InterstitialAdEvents> interstitialListeners;

  // Creates the unit as Idle when its id is first mentioned, even by a readiness check. References
  // into a std::map survive later insertions, so listeners may touch other units while one is
  // held.
  UnitState& Unit(Format format, const std::string& id) {
    return units[static_cast<int>(format)][id];
  }

  // Calls `pick(listener)` for each listener that has that event.
  template <class L, class Pick, class... Args>
  static void EmitTo(const std::vector<L>& listeners, Pick pick, const Args&... args) {
    // Iterates over a copy, because a listener may subscribe another one and so reallocate the
    // original vector. The newcomer first hears the next event.
    for (const L& listener : std::vector<L>(listeners)) {
      if (const auto& event = pick(listener)) event(args...);
    }
  }
  // `pick` has to compile for both listener types, so it can only name events that both structs
  // have; the reward therefore goes through EmitTo directly.
  template <class Pick, class... Args>
  void Emit(Format format, Pick pick, const Args&... args) {
    if (format == Format::Rewarded) {
      EmitTo(rewardedListeners, pick, args...);
    } else {
      EmitTo(interstitialListeners, pick, args...);
    }
  }

  // Draws 0 to 99: with fillPercent 30 the values 0 to 29 fill, 100 always fills and 0 never does.
  bool Fills() { return std::uniform_int_distribution<int>(0, 99)(random) < config.fillPercent; }
};

namespace {

using State = DesktopAdSdk::State;

// The lambda holds its own copies of the id and error, since the caller's references may be gone
// when it runs.
void EmitLoadFailed(const std::shared_ptr<State>& s, Format format, const std::string& id,
                    AdErrorInfo error) {
  PostNextFrame([s, format, id, error] {
    s->Emit(
        format, [](const auto& l) -> const auto& { return l.loadFailed; }, id, error);
  });
}

void EmitDisplayFailed(const std::shared_ptr<State>& s, Format format, const std::string& id,
                       AdErrorInfo error) {
  PostNextFrame([s, format, id, error] {
    s->Emit(
        format, [](const auto& l) -> const auto& { return l.displayFailed; }, id, error);
  });
}

void Load(const std::shared_ptr<State>& s, Format format, const std::string& id) {
  if (!s->initialized)
    return EmitLoadFailed(s, format, id, {kNotInitialised, "SDK not initialised"});
  UnitState& unit = s->Unit(format, id);
  // A repeated load joins the one under way and adds no event of its own, and a playing ad is left
  // alone. A Ready unit is loaded afresh and is not ready meanwhile.
  if (unit == UnitState::Loading || unit == UnitState::Playing) return;
  unit = UnitState::Loading;
  AfterUnscaledSeconds(Seconds(s->config.loadDelayMilliseconds), [s, format, id] {
    UnitState& current = s->Unit(format, id);
    if (current != UnitState::Loading) return;
    if (s->Fills()) {
      // Set before the event, so a listener can show the ad straight from `loaded`.
      current = UnitState::Ready;
      s->Emit(
          format, [](const auto& l) -> const auto& { return l.loaded; }, id);
    } else {
      // Back to Idle before the event, so a listener can retry from `loadFailed`.
      current = UnitState::Idle;
      s->Emit(
          format, [](const auto& l) -> const auto& { return l.loadFailed; }, id,
          AdErrorInfo{kNoFill, "No fill"});
    }
  });
}

void Close(const std::shared_ptr<State>& s, Format format, const std::string& id) {
  // Idle comes before the events because Load ignores a Playing unit; a listener can thus load the
  // next ad from `hidden`.
  s->Unit(format, id) = UnitState::Idle;
  if (format == Format::Rewarded) {
    const AdReward reward{s->config.rewardLabel, s->config.rewardAmount};
    // The reward is reported before `hidden`, so it has arrived by the time listeners learn that
    // the ad closed.
    State::EmitTo(
        s->rewardedListeners,
        [](const RewardedAdEvents& l) -> const auto& { return l.rewardReceived; }, id, reward);
  }
  s->Emit(
      format, [](const auto& l) -> const auto& { return l.hidden; }, id);
}

void Show(const std::shared_ptr<State>& s, Format format, const std::string& id) {
  UnitState& unit = s->Unit(format, id);
  // A refused show leaves the unit's state as it was, so a load in progress still completes.
  if (unit != UnitState::Ready) {
    return EmitDisplayFailed(s, format, id, {kNotReady, "the ad is not loaded"});
  }
  // Changed at once rather than with `displayed`, so a second show before that event is refused.
  unit = UnitState::Playing;
  PostNextFrame([s, format, id] {
    s->Emit(
        format, [](const auto& l) -> const auto& { return l.displayed; }, id);
  });
  AfterUnscaledSeconds(Seconds(s->config.showMilliseconds),
                       [s, format, id] { Close(s, format, id); });
}

}  // namespace

DesktopAdSdk::DesktopAdSdk(DesktopAdConfig config) : state_(std::make_shared<State>()) {
  state_->config = std::move(config);
  // A configured seed makes the sequence of fills repeatable from run to run; otherwise each SDK
  // starts from a random one.
  state_->random.seed(state_->config.seed ? *state_->config.seed : std::random_device{}());
}

DesktopAdSdk::~DesktopAdSdk() = default;

DesktopAdConfig DesktopAdSdk::FromBuildSettings() {
  const BuildSettings& settings = BuildSettings::Current();
  DesktopAdConfig config;
  config.fillPercent = static_cast<int>(settings.GetInt("ads.simulator.fillPercent", 100));
  config.loadDelayMilliseconds =
      static_cast<int>(settings.GetInt("ads.simulator.loadDelayMilliseconds", 1000));
  config.showMilliseconds =
      static_cast<int>(settings.GetInt("ads.simulator.showMilliseconds", 3000));
  config.rewardLabel = settings.GetString("ads.simulator.rewardLabel", "coins");
  config.rewardAmount = static_cast<int>(settings.GetInt("ads.simulator.rewardAmount", 1));
  config.consentDialogState =
      settings.GetString("ads.simulator.consentDialogState", "DoesNotApply");
  // Without this setting the seed stays unset and the constructor picks one.
  if (settings.Has("ads.simulator.seed")) {
    config.seed = static_cast<uint64_t>(settings.GetInt("ads.simulator.seed"));
  }
  return config;
}

void DesktopAdSdk::SubscribeInitialized(InitializedCallback callback) {
  // Empty callbacks are dropped here because Initialize calls each listener unchecked, whereas
  // EmitTo tests every format event.
  if (callback) state_->initializedListeners.push_back(std::move(callback));
}

void DesktopAdSdk::SetSdkKey(std::string key) { state_->sdkKey = std::move(key); }

void DesktopAdSdk::Initialize() {
  // Further calls do nothing, so the "initialised" event is sent once.
  if (state_->initialized || state_->initializing) return;
  // Neither flag is set on this path, so Initialize can be called again after SetSdkKey.
  if (state_->sdkKey.empty()) {
    // The stand-in says what it does; a missing key is no fault of the run.
    Log("ad simulator: no SDK key was set; the SDK stays uninitialised");
    return;
  }
  state_->initializing = true;
  PostNextFrame([s = state_] {
    s->initializing = false;
    // Set before the listeners run, so they can load units right away. A listener subscribed after
    // this point is not called.
    s->initialized = true;
    const AdSdkConfiguration configuration{s->config.consentDialogState};
    for (const InitializedCallback& listener : std::vector(s->initializedListeners)) {
      listener(configuration);
    }
  });
}

void DesktopAdSdk::SubscribeRewardedEvents(RewardedAdEvents events) {
  state_->rewardedListeners.push_back(std::move(events));
}

void DesktopAdSdk::LoadRewardedAd(const std::string& adUnitId) {
  Load(state_, Format::Rewarded, adUnitId);
}

bool DesktopAdSdk::IsRewardedAdReady(const std::string& adUnitId) const {
  // Only Ready counts: a unit that is loading or playing gives false.
  return state_->Unit(Format::Rewarded, adUnitId) == UnitState::Ready;
}

void DesktopAdSdk::ShowRewardedAd(const std::string& adUnitId) {
  Show(state_, Format::Rewarded, adUnitId);
}

void DesktopAdSdk::SubscribeInterstitialEvents(InterstitialAdEvents events) {
  state_->interstitialListeners.push_back(std::move(events));
}

void DesktopAdSdk::LoadInterstitial(const std::string& adUnitId) {
  Load(state_, Format::Interstitial, adUnitId);
}

bool DesktopAdSdk::IsInterstitialReady(const std::string& adUnitId) const {
  return state_->Unit(Format::Interstitial, adUnitId) == UnitState::Ready;
}

void DesktopAdSdk::ShowInterstitial(const std::string& adUnitId) {
  Show(state_, Format::Interstitial, adUnitId);
}

}  // namespace quill::platform
