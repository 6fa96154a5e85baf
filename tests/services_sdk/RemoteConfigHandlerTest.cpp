// RemoteConfigHandler over the scriptable remote-configuration SDK.
#include <gtest/gtest.h>

#include "ServicesFixture.h"
#include "services/RemoteConfigHandler.h"

namespace quill {
namespace {

using platform::ConfigInfo;
using platform::DependencyStatus;
using platform::FetchFailureReason;
using platform::LastFetchStatus;
using platform::SdkTaskOutcome;

// The fake behind `remote` answers only when a test tells it to, so each stage of start-up and
// each fetch ending can be held open and inspected. Engine, fake and log capture are members of
// the fixture and therefore new for each test.
class RemoteConfigHandlerTest : public testing::ServicesTest {
 protected:
  // Started with its dependencies available: defaults installed, the first fetch waiting.
  RemoteConfigHandler& Initialised() {
    // The handler has to exist before the frame runs, because that frame makes it ask for the
    // dependency check. Only then is there a check for CompleteDependencyCheck to answer.
    RemoteConfigHandler& handler = RemoteConfigHandler::Instance();
    engine.RunFrame();
    remote->CompleteDependencyCheck(DependencyStatus::Available);
    return handler;
  }
};

// No frame runs here, so the dependency check has not been answered and the values come from the
// handler's own defaults. They are strings, even for a key such as level_cap that later holds a
// number.
TEST_F(RemoteConfigHandlerTest, DefaultsAnswerBeforeAnyFetch) {
  RemoteConfigHandler& handler = RemoteConfigHandler::Instance();
  EXPECT_EQ(handler.GetValueByKey("aduser_android"), "true");
  EXPECT_EQ(handler.GetValueByKey("aduser_ios"), "true");
  EXPECT_EQ(handler.GetValueByKey("level_cap"), "false");
  EXPECT_FALSE(handler.GetFetchRemoteComplete());
}

TEST_F(RemoteConfigHandlerTest, AvailableDependenciesInstallDefaultsAndFetchWithoutCache) {
  RemoteConfigHandler& handler = RemoteConfigHandler::Instance();
  engine.RunFrame();
  EXPECT_EQ(remote->dependencyChecks, 1);
  // Asking for the check is not enough: the handler counts as initialised only once the answer
  // Available has arrived.
  EXPECT_FALSE(handler.IsInited());
  remote->CompleteDependencyCheck(DependencyStatus::Available);
  EXPECT_TRUE(handler.IsInited());
  EXPECT_EQ(handler.DependencyStatus(), DependencyStatus::Available);
  EXPECT_EQ(remote->defaults, handler.FetchData());
  // Exactly one fetch, with an expiration of zero seconds, so that values the SDK has cached are
  // never fresh enough to replace a request to the service.
  EXPECT_EQ(remote->fetchExpirations, std::vector<std::chrono::seconds>{std::chrono::seconds(0)});
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "-------- RemoteConfigHandler InitializeRemoteConfig --------",
                         "Fetching data..."}));
}

TEST_F(RemoteConfigHandlerTest, UnavailableDependenciesLeaveItUninitialised) {
  RemoteConfigHandler& handler = RemoteConfigHandler::Instance();
  engine.RunFrame();
  remote->CompleteDependencyCheck(DependencyStatus::UnavailableMissing);
  EXPECT_FALSE(handler.IsInited());
  EXPECT_EQ(log.Count(platform::LogType::Error,
                      "Could not resolve all Skyfold dependencies: UnavailableMissing"),
            1u);
  EXPECT_TRUE(remote->fetchExpirations.empty());
  // Drops the dependency error, so that the empty log below speaks for LogEvent alone: it returns
  // no error, sends nothing and writes nothing.
  ClearLog();
  EXPECT_FALSE(handler.LogEvent("level_up", TableEntries{{"a", "1"}}).has_value());
  EXPECT_TRUE(remote->events.empty());
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(handler.GetValueByKey("aduser_android"), "true");
}

// One way for a fetch to end. The outcome is how the task finished, status and reason are what the
// SDK reports about the fetch, and the remaining fields are what the handler must make of them.
struct FetchEnding {
  // Also becomes part of the generated test name, so it must be unique among the rows and free of
  // spaces and punctuation.
  const char* name;
  SdkTaskOutcome outcome;
  LastFetchStatus status;
  FetchFailureReason reason;
  bool complete;
  std::vector<std::string> lines;  // after the first, which names the outcome
};

// GoogleTest finds this by argument lookup and prints the row's name in failures; without it the
// struct would appear as raw bytes.
void PrintTo(const FetchEnding& c, std::ostream* out) { *out << c.name; }

class FetchEndingTest : public RemoteConfigHandlerTest,
                        public ::testing::WithParamInterface<FetchEnding> {};

TEST_P(FetchEndingTest, LogsAndActivatesAsTheFetchInformationSays) {
  const FetchEnding& c = GetParam();
  RemoteConfigHandler& handler = Initialised();
  // level_cap is "false" in the defaults, so reading "40" at the end proves that the fetched
  // values were activated.
  remote->serviceValues = {{"config_test_string", "hello"}, {"level_cap", "40"}};
  ClearLog();
  ConfigInfo info;
  info.lastFetchStatus = c.status;
  info.lastFetchFailureReason = c.reason;
  remote->CompleteFetch(c.outcome, info);
  EXPECT_EQ(handler.GetFetchRemoteComplete(), c.complete);
  EXPECT_EQ(remote->activations, c.complete ? 1 : 0);
  const std::vector<std::string> lines = Lines();
  // An exact count makes a surplus line fail too: OtherFailure lists no lines and so allows the
  // outcome line only. It must stop the test, since the loop below indexes by this size.
  ASSERT_EQ(lines.size(), c.lines.size() + 1);
  for (size_t i = 0; i < c.lines.size(); ++i) {
    // rfind from position 0 can match only at the start, which makes this a prefix test. The
    // success and throttled lines go on with a time that the test cannot know.
    EXPECT_EQ(lines[i + 1].rfind(c.lines[i], 0), 0u) << lines[i + 1];
  }
  EXPECT_EQ(handler.GetValueByKey("level_cap"), c.complete ? "40" : "false");
}

// The three faulted rows differ only in their failure reason, so they show that the second line is
// chosen by the reason and not by the outcome.
INSTANTIATE_TEST_SUITE_P(
    Endings, FetchEndingTest,
    ::testing::Values(FetchEnding{"Success",
                                  SdkTaskOutcome::Completed,
                                  LastFetchStatus::Success,
                                  FetchFailureReason::Invalid,
                                  true,
                                  {"Remote data loaded and ready (last fetch time ",
                                   "config_test_string: hello"}},
                      FetchEnding{"Throttled",
                                  SdkTaskOutcome::Faulted,
                                  LastFetchStatus::Failure,
                                  FetchFailureReason::Throttled,
                                  false,
                                  {"Fetch throttled until "}},
                      FetchEnding{"Error",
                                  SdkTaskOutcome::Faulted,
                                  LastFetchStatus::Failure,
                                  FetchFailureReason::Error,
                                  false,
                                  {"Fetch failed for unknown reason"}},
                      FetchEnding{"OtherFailure",
                                  SdkTaskOutcome::Faulted,
                                  LastFetchStatus::Failure,
                                  FetchFailureReason::Invalid,
                                  false,
                                  {}},
                      FetchEnding{"Pending",
                                  SdkTaskOutcome::Canceled,
                                  LastFetchStatus::Pending,
                                  FetchFailureReason::Invalid,
                                  false,
                                  {"Latest Fetch call still pending."}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(RemoteConfigHandlerTest, OutcomeLines) {
  RemoteConfigHandler& handler = Initialised();
  const std::pair<SdkTaskOutcome, const char*> cases[] = {
      {SdkTaskOutcome::Canceled, "Fetch canceled."},
      {SdkTaskOutcome::Faulted, "Fetch encountered an error."},
      {SdkTaskOutcome::Completed, "Fetch completed successfully!"}};
  for (const auto& [outcome, line] : cases) {
    // Initialised() leaves one fetch waiting, which serves the first round. Later rounds find none
    // and start their own.
    if (remote->PendingFetches() == 0) handler.FetchDataAsync();
    // Cleared after the fetch has started, so that the lines of starting it cannot take the place
    // of the outcome line at index 0.
    ClearLog();
    ConfigInfo info;
    info.lastFetchStatus = LastFetchStatus::Failure;
    remote->CompleteFetch(outcome, info);
    ASSERT_FALSE(Lines().empty());
    EXPECT_EQ(Lines()[0], line);
  }
}

TEST_F(RemoteConfigHandlerTest, AfterASuccessfulFetchTheSdkAnswers) {
  RemoteConfigHandler& handler = Initialised();
  remote->serviceValues = {{"level_cap", "40"}};
  // Two fetches now wait: the one from start-up and this one. CompleteFetch ends the older first,
  // so the success belongs to start-up and the failure to `second`.
  std::shared_ptr<RemoteConfigHandler::FetchCompletion> second = handler.FetchDataAsync();
  remote->CompleteFetch(SdkTaskOutcome::Completed, {LastFetchStatus::Success});
  EXPECT_FALSE(second->IsDone()) << "the first fetch completed";
  remote->CompleteFetch(SdkTaskOutcome::Faulted, {LastFetchStatus::Failure});
  EXPECT_TRUE(second->IsDone());
  EXPECT_TRUE(handler.GetFetchRemoteComplete()) << "a later failure keeps the active values";
  EXPECT_EQ(handler.GetValueByKey("level_cap"), "40");
  // The service never supplied this key, so the answer comes from the defaults installed in the
  // SDK.
  EXPECT_EQ(handler.GetValueByKey("aduser_android"), "true");
  EXPECT_EQ(handler.GetValueByKey("not_anywhere"), "");
}

TEST_F(RemoteConfigHandlerTest, EventsCarryTypedParameters) {
  RemoteConfigHandler& handler = Initialised();
  ClearLog();
  // The text decides the parameter's type: "12" is sent as an integer, "0.50" as the double 0.5,
  // "true" as the string "yes", and "abc" unchanged.
  const TableEntries table{{"level", "12"}, {"ratio", "0.50"}, {"vip", "true"}, {"name", "abc"}};
  EXPECT_FALSE(handler.LogEvent("level_up", table).has_value());
  handler.LogEvent("opened", TableEntries{});
  handler.LogEvent("closed", std::nullopt);
  // Without a name nothing is sent, which is why four calls leave three events.
  handler.LogEvent(std::nullopt, table);
  ASSERT_EQ(remote->events.size(), 3u);
  EXPECT_EQ(remote->events[0].name, "level_up");
  EXPECT_EQ(remote->events[0].parameters,
            (std::vector<platform::EventParameter>{{"level", int64_t{12}},
                                                   {"ratio", 0.5},
                                                   {"vip", std::string("yes")},
                                                   {"name", std::string("abc")}}));
  EXPECT_FALSE(remote->events[1].parameters.has_value()) << "an empty table: by name only";
  EXPECT_FALSE(remote->events[2].parameters.has_value());
  EXPECT_EQ(Lines()[0], "-------- Skyfold LogEvent -------- Event Name = level_up");

  // 1e40 is too large for a 64-bit integer or a float. The call returns an error status and the
  // event is dropped whole, so the count stays at three.
  ServiceStatus failed = handler.LogEvent("big", TableEntries{{"n", "1e40"}});
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(remote->events.size(), 3u);
}

TEST_F(RemoteConfigHandlerTest, EventsBeforeInitialisationLogNothing) {
  RemoteConfigHandler& handler = RemoteConfigHandler::Instance();
  // The same value is an error once initialised. Getting none here shows that the handler checks
  // its own state before it converts parameters.
  EXPECT_FALSE(handler.LogEvent("level_up", TableEntries{{"n", "1e40"}}).has_value());
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(remote->events.empty());
}

}  // namespace
}  // namespace quill
