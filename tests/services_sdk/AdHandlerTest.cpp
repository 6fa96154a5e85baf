// AdHandler over the scriptable ad SDK: start-up, show requests and their result codes, and the
// retry back-off in virtual time.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ServicesFixture.h"
#include "services/AdHandler.h"

namespace quill {
namespace {

// Plays the ad SDK by hand: the tests fire its events through `ads` and compare the loads, shows
// and result codes that follow. The first frame starts the handler, and CompleteInitialize then
// makes it request one load of each format. A show request that gets through keeps its callback
// until an event settles it. The codes are 0 for success, 2 for not initialised, 3 for not ready,
// 4 for a failed display and 5 for closing without a reward. Failed loads are retried on game
// time, so the back-off tests run frames instead of waiting.
constexpr const char* kRewardedUnit = "0123456789abcdef";
constexpr const char* kInterstitialUnit = "fedcba9876543210";

class AdHandlerTest : public testing::ServicesTest {
 protected:
  // The handler created and its SDK initialised: one load of each format requested.
  AdHandler& Initialised() {
    AdHandler& handler = AdHandler::Instance();
    engine.RunFrame();  // starts: subscribes, key, initialise
    ads->CompleteInitialize({"Applies"});
    return handler;
  }

  // Result codes handed to callbacks, in order.
  AdHandler::AdCallback Record() {
    // Captures the fixture, so the codes of several requests gather in one list. A test that has
    // to tell two requests apart passes a lambda of its own.
    return [this](int32_t code) { codes.push_back(code); };
  }

  std::vector<int32_t> codes;
};

TEST_F(AdHandlerTest, StartupGivesTheKeyAndLoadsBothFormatsOnceInitialised) {
  AdHandler& handler = AdHandler::Instance();
  EXPECT_EQ(ads->initializeCalls, 0);
  engine.RunFrame();
  EXPECT_EQ(ads->sdkKeys, std::vector<std::string>{std::string(86, 'k')});
  EXPECT_EQ(ads->initializeCalls, 1);
  EXPECT_FALSE(handler.IsSDKInitialized());
  EXPECT_TRUE(ads->rewardedLoads.empty());

  ads->CompleteInitialize({"Applies"});
  EXPECT_TRUE(handler.IsSDKInitialized());
  EXPECT_EQ(ads->rewardedLoads, std::vector<std::string>{kRewardedUnit});
  EXPECT_EQ(ads->interstitialLoads, std::vector<std::string>{kInterstitialUnit});
  EXPECT_TRUE(Logged("[ZOLT SDK] SDK initialized, consent dialog state = Applies"));
  EXPECT_TRUE(Logged("[ZOLT SDK] start to load rewarded ad"));
  EXPECT_TRUE(Logged("[ZOLT SDK] start to load interstitial ad"));
  for (const std::string& line : Lines()) {
    EXPECT_EQ(line.find(std::string(86, 'k')), std::string::npos) << "the key was logged";
  }
}

TEST_F(AdHandlerTest, RequestsBeforeInitialisationAnswerNotInitialised) {
  AdHandler& handler = AdHandler::Instance();
  // With both ads ready, the code 2 below can come only from the missing initialisation; an ad
  // that is not ready would answer 3.
  ads->rewardedReady = true;
  ads->interstitialReady = true;
  handler.ShowRewardedAd(Record());
  handler.ShowInterstitialAd(Record());
  EXPECT_EQ(codes, (std::vector<int32_t>{2, 2}));
  EXPECT_TRUE(Logged("[ZOLT REWARDED AD] Not initialized."));
  EXPECT_TRUE(Logged("[ZOLT INTERSTITIAL AD] Not initialized."));
  EXPECT_TRUE(ads->rewardedShows.empty());

  // The readiness check asks the SDK even now, and answers false.
  ClearLog();
  // Emptied so that the list holds just the questions of the two calls below.
  ads->readinessQuestions.clear();
  EXPECT_FALSE(handler.HasRewardedAd());
  EXPECT_FALSE(handler.HasInterstitialAd());
  EXPECT_EQ(ads->readinessQuestions, (std::vector<std::string>{kRewardedUnit, kInterstitialUnit}));
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"[ZOLT SDK] check rewarded ad, isSDKInitialized = False",
                                      "[ZOLT SDK] check rewarded ad, isReady = True",
                                      "[ZOLT SDK] check interstitial ad, isSDKInitialized = False",
                                      "[ZOLT SDK] check interstitial ad, isReady = True"}));
}

TEST_F(AdHandlerTest, ReadyAndNotReadyAfterInitialisation) {
  AdHandler& handler = Initialised();
  EXPECT_FALSE(handler.HasRewardedAd());
  // Initialised but without a ready ad, the request is answered with 3 inside the call, before any
  // SDK event.
  handler.ShowRewardedAd(Record());
  handler.ShowInterstitialAd(Record());
  EXPECT_EQ(codes, (std::vector<int32_t>{3, 3}));
  EXPECT_TRUE(Logged("[ZOLT REWARDED AD] Not ready."));

  ads->rewardedReady = true;
  ads->interstitialReady = true;
  EXPECT_TRUE(handler.HasRewardedAd());
  EXPECT_TRUE(handler.HasInterstitialAd());
  codes.clear();
  handler.ShowRewardedAd(Record());
  handler.ShowInterstitialAd(Record());
  EXPECT_TRUE(codes.empty()) << "a shown ad answers through its events";
  EXPECT_EQ(ads->rewardedShows, std::vector<std::string>{kRewardedUnit});
  EXPECT_EQ(ads->interstitialShows, std::vector<std::string>{kInterstitialUnit});
}

// How a shown rewarded ad ends, and the code its request receives.
struct RewardedEnding {
  const char* name;
  // Whether the SDK grants the reward before the ad ends.
  bool rewarded;
  // Picks the event that ends the show: true sends RewardedDisplayFailed, false sends
  // RewardedHidden.
  bool displayFails;
  int32_t code;
  const char* logLine;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the bytes of
// the struct.
void PrintTo(const RewardedEnding& c, std::ostream* out) { *out << c.name; }

class RewardedEndingTest : public AdHandlerTest,
                           public ::testing::WithParamInterface<RewardedEnding> {};

TEST_P(RewardedEndingTest, ReportsOnceAndLoadsAgain) {
  const RewardedEnding& c = GetParam();
  AdHandler& handler = Initialised();
  ads->rewardedReady = true;
  handler.ShowRewardedAd(Record());
  // The reward is an event of its own, ahead of the closing one. The handler remembers it, and
  // RewardedHidden then answers 0 with it and 5 without it.
  if (c.rewarded) ads->Reward(kRewardedUnit, {"coins", 5});
  if (c.displayFails) {
    ads->RewardedDisplayFailed(kRewardedUnit, {-1, "surface lost"});
  } else {
    ads->RewardedHidden(kRewardedUnit);
  }
  EXPECT_EQ(codes, std::vector<int32_t>{c.code});
  EXPECT_TRUE(Logged(c.logLine));
  EXPECT_FALSE(handler.GrantedReward()) << "a delivered result clears the reward";
  // One load comes from the initialisation, the second from the end of this ad.
  EXPECT_EQ(ads->rewardedLoads.size(), 2u) << "a new load starts";
  ads->RewardedHidden(kRewardedUnit);
  EXPECT_EQ(codes.size(), 1u) << "the slot is empty once it fired";
}

// The lambda at the end makes each name part of a test name, so the names must be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Endings, RewardedEndingTest,
                         ::testing::Values(RewardedEnding{"RewardThenClose", true, false, 0,
                                                          "[ZOLT REWARDED AD] Success."},
                                           RewardedEnding{
                                               "CloseWithoutReward", false, false, 5,
                                               "[ZOLT REWARDED AD] Dismissed Without Reward."},
                                           RewardedEnding{"DisplayFails", false, true, 4,
                                                          "[ZOLT REWARDED AD] Displaye Failed."}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(AdHandlerTest, RewardedEventLogLines) {
  Initialised();
  ClearLog();
  ads->RewardedLoaded(kRewardedUnit);
  ads->RewardedLoadFailed(kRewardedUnit, {204, "No fill"});
  ads->Reward(kRewardedUnit, {"gems", 3});
  ads->RewardedDisplayFailed(kRewardedUnit, {-1, "surface lost"});
  // No show was requested, yet a failed display still logs its result and starts a load. The retry
  // owed to the failed load adds no line, because no frame runs here.
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{
                "[ZOLT REWARDED AD] Loaded, adUnitId = 0123456789abcdef",
                "[ZOLT REWARDED AD] Failed to load, adUnitId = 0123456789abcdef\nNo fill",
                "[ZOLT REWARDED AD] Received reward = gems, amount = 3",
                "[ZOLT REWARDED AD] Failed to display, adUnitId = 0123456789abcdef\n"
                "surface lost",
                "[ZOLT REWARDED AD] Displaye Failed.", "[ZOLT SDK] start to load rewarded ad"}));
}

TEST_F(AdHandlerTest, InterstitialSucceedsWhenDisplayedAndClosingInvokesNothing) {
  AdHandler& handler = Initialised();
  ads->interstitialReady = true;
  handler.ShowInterstitialAd(Record());
  // An interstitial answers as soon as it is displayed, whereas a rewarded ad answers when it
  // ends. Hiding it later therefore only logs and requests the next load.
  ads->InterstitialDisplayed(kInterstitialUnit);
  EXPECT_EQ(codes, std::vector<int32_t>{0});
  EXPECT_TRUE(Logged("[ZOLT INTERSTITIAL AD] Displayed."));
  ads->InterstitialHidden(kInterstitialUnit);
  EXPECT_EQ(codes, std::vector<int32_t>{0});
  EXPECT_TRUE(Logged("[ZOLT INTERSTITIAL AD] Dismissed."));
  EXPECT_EQ(ads->interstitialLoads.size(), 2u);

  handler.ShowInterstitialAd(Record());
  ads->InterstitialDisplayFailed(kInterstitialUnit, {-1, "surface lost"});
  EXPECT_EQ(codes, (std::vector<int32_t>{0, 4}));
  EXPECT_EQ(ads->interstitialLoads.size(), 3u);
}

TEST_F(AdHandlerTest, OnlyTheLatestOfTwoRequestsFires) {
  AdHandler& handler = Initialised();
  ads->rewardedReady = true;
  std::vector<int32_t> first;
  handler.ShowRewardedAd([&](int32_t code) { first.push_back(code); });
  // Replaces the callback of the first request, which is dropped without receiving a code.
  handler.ShowRewardedAd(Record());
  ads->Reward(kRewardedUnit, {"coins", 1});
  ads->RewardedHidden(kRewardedUnit);
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(codes, std::vector<int32_t>{0});
}

TEST_F(AdHandlerTest, RewardOfARequestWithoutCallbackCountsForTheNextOne) {
  AdHandler& handler = Initialised();
  ads->rewardedReady = true;
  handler.ShowRewardedAd(nullptr);
  ads->Reward(kRewardedUnit, {"coins", 1});
  ads->RewardedHidden(kRewardedUnit);
  EXPECT_TRUE(Logged("[ZOLT REWARDED AD] Success."));
  // Delivering a result is what clears the reward. The null callback received nothing, so the
  // reward stays set and the next request gets 0 where it would otherwise get 5.
  EXPECT_TRUE(handler.GrantedReward());

  handler.ShowRewardedAd(Record());
  ads->RewardedHidden(kRewardedUnit);  // no new reward
  EXPECT_EQ(codes, std::vector<int32_t>{0});
  EXPECT_FALSE(handler.GrantedReward());
}

TEST_F(AdHandlerTest, ARequestPlacedByACallbackIsKept) {
  AdHandler& handler = Initialised();
  std::vector<int32_t> second;
  // No ad is ready, so this callback runs inside ShowRewardedAd with code 3 and places the next
  // request from there. The handler has to empty its slot before it calls back: clearing it
  // afterwards would erase the new request and leave `second` empty.
  handler.ShowRewardedAd([&](int32_t code) {
    codes.push_back(code);
    ads->rewardedReady = true;
    handler.ShowRewardedAd([&](int32_t next) { second.push_back(next); });
  });
  EXPECT_EQ(codes, std::vector<int32_t>{3});
  ads->Reward(kRewardedUnit, {"coins", 1});
  ads->RewardedHidden(kRewardedUnit);
  EXPECT_EQ(second, std::vector<int32_t>{0});
}

// Seconds of game time from a failed load to the next load request of the same format.
template <class Fail, class Loads>
double RetryDelay(platform::Engine& engine, Fail fail, Loads loads) {
  const size_t before = loads().size();
  const double failedAt = engine.GetTime().time;
  fail();
  // Gives up after 4200 frames, which is 70 seconds at 60 frames a second and a little more than
  // the longest wait of 64. A retry that never comes thus fails the caller's upper bound instead
  // of hanging the test.
  for (int frame = 0; frame < 60 * 70 && loads().size() == before; ++frame) engine.RunFrame();
  return engine.GetTime().time - failedAt;
}

TEST_F(AdHandlerTest, FailedLoadsBackOffDoublingUpTo64Seconds) {
  AdHandler& handler = Initialised();
  const double frame = 1.0 / 60.0;
  // Failure n waits 2 to the power of n seconds, with n capped at 6: the third waits 8, the sixth
  // 64, and the seventh and eighth stay at 64.
  const std::vector<double> expected{2, 4, 8, 16, 32, 64, 64, 64};
  for (size_t i = 0; i < expected.size(); ++i) {
    const double waited = RetryDelay(
        engine,
        [&] {
          ads->RewardedLoadFailed(kRewardedUnit, {204, "No fill"});
        },
        [&] { return ads->rewardedLoads; });
    // A retry can fire only on a frame, so it may come up to one frame late but not early. The
    // 1e-9 absorbs rounding in the summed frame times.
    EXPECT_GE(waited, expected[i] - 1e-9) << "failure " << i + 1;
    EXPECT_LT(waited, expected[i] + frame + 1e-9) << "failure " << i + 1;
  }
  // The counter keeps rising past the cap, so it says 8 although the wait stopped growing at the
  // sixth failure.
  EXPECT_EQ(handler.RewardedRetryAttempt(), 8);

  // A load that succeeds starts the count again; the other format counts on its own.
  ads->RewardedLoaded(kRewardedUnit);
  EXPECT_EQ(handler.RewardedRetryAttempt(), 0);
  const double afterSuccess = RetryDelay(
      engine,
      [&] {
        ads->RewardedLoadFailed(kRewardedUnit, {204, "No fill"});
      },
      [&] { return ads->rewardedLoads; });
  EXPECT_NEAR(afterSuccess, 2, frame);
  // The rewarded count stands at 1 here, so a counter shared by both formats would make this wait
  // 4 seconds instead of 2.
  const double interstitial = RetryDelay(
      engine,
      [&] {
        ads->InterstitialLoadFailed(kInterstitialUnit, {204, "No fill"});
      },
      [&] { return ads->interstitialLoads; });
  EXPECT_NEAR(interstitial, 2, frame);
  EXPECT_EQ(handler.InterstitialRetryAttempt(), 1);
}

TEST_F(AdHandlerTest, RetryTimersFollowTheTimeScale) {
  Initialised();
  engine.SetTimeScale(0.5);
  const size_t before = ads->rewardedLoads.size();
  ads->RewardedLoadFailed(kRewardedUnit, {204, "No fill"});
  engine.RunFrames(60 * 3);  // three real seconds are 1.5 s of game time
  EXPECT_EQ(ads->rewardedLoads.size(), before);
  // At half speed the 2 seconds of a first retry take 240 frames. The 180 above stop at 1.5 s, and
  // these 62 bring the total to 242, just past the due time.
  engine.RunFrames(60 + 2);
  EXPECT_EQ(ads->rewardedLoads.size(), before + 1);
}

TEST_F(AdHandlerTest, EventsAfterTheHandlerIsGoneReachNothing) {
  AdHandler& handler = Initialised();
  // Leaves a retry pending that would be due within the 180 frames run below, so the handler's end
  // has to stop its timer as well as its event subscriptions.
  ads->RewardedLoadFailed(kRewardedUnit, {204, "No fill"});
  handler.DestroySelf();
  engine.RunFrame();
  // Counted once the handler is gone, so that only loads caused by the later events or the old
  // timer would show.
  const size_t loads = ads->rewardedLoads.size();
  ads->RewardedHidden(kRewardedUnit);
  ads->CompleteInitialize({});
  engine.RunFrames(60 * 3);
  EXPECT_EQ(ads->rewardedLoads.size(), loads);
}

}  // namespace
}  // namespace quill
