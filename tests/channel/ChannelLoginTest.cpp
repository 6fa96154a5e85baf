// Channel variants: download and install per variant, the social login flows, the Apple record,
// and the form of the stored records.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "channel/ChannelErrors.h"
#include "channel/ChannelFixture.h"
#include "channel/ChannelManager.h"
#include "channel/DefaultChannel.h"
#include "channel/GooglePlayChannel.h"
#include "channel/LoginRecord.h"
#include "channel/TestChannel.h"

namespace GameChannel {
namespace {

using quill::platform::NativeValue;
using quill::platform::SocialHttpMethod;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An answer as the profile request returns it, and below it the record made from it. The id
// becomes uid, the nested url moves up to picture_url, the height is dropped, and the application
// id is put in front.
constexpr const char* kProfile =
    R"({"id":"10157","name":"Ana","picture":{"data":{"height":800,"url":"https://pic/a.jpg"}}})";
constexpr const char* kRecord =
    R"({"appid":"test-app","uid":"10157","name":"Ana","picture_url":"https://pic/a.jpg"})";

class ChannelLoginTest : public quill::testing::ChannelTest {
 protected:
  // Init selects the variant by its stamp. The login type none matches no flow, so that call only
  // leaves the recorder with the manager, where completions that arrive later, such as the Apple
  // sign-in, can find it.
  void Start(const char* stamp) {
    manager.Init(stamp);
    manager.Login("none", Recorder());
  }
  ChannelManager::LoginAction Recorder() {
    return [this](const std::string& msg, const std::optional<std::string>& info) {
      // A missing info is written as null, which keeps it apart from an empty text.
      results.push_back(msg + "|" + info.value_or("null"));
    };
  }
  // The default tells a key that was never written from one that was cleared to an empty text.
  std::string Stored(const char* key) { return engine.Settings().GetString(key, "<missing>"); }

  ChannelManager& manager = ChannelManager::Instance();
  std::vector<std::string> results;
};

TEST_F(ChannelLoginTest, DownloadAndInstallPerVariant) {
  Start("Default");
  // This variant opens the address and ignores the file name, and its InstallApk makes no native
  // call.
  manager.Channel()->DownloadGame({std::string("https://store/app"), std::string("x.apk")});
  manager.Channel()->InstallApk();
  EXPECT_THAT(opened, ElementsAre("https://store/app"));
  EXPECT_THAT(native->activityCalls, IsEmpty());
  // An empty argument list and an absent address both count as a missing address and throw before
  // anything is opened.
  EXPECT_THROW(manager.Channel()->DownloadGame({}), NullReferenceError);
  EXPECT_THROW(manager.StartDownloadGame(std::nullopt, {}, {}, {}, "x"), NullReferenceError);

  Start("GooglePlay");
  manager.Channel()->DownloadGame({std::string("https://store/gp")});
  manager.Channel()->InstallApk();
  EXPECT_THAT(opened, ElementsAre("https://store/app", "https://store/gp"));
  ASSERT_EQ(native->activityCalls.size(), 1u);
  // Unlike Default, this variant passes InstallApk on to the native activity, without arguments.
  EXPECT_EQ(native->activityCalls[0].method, "InstallApk");
  EXPECT_THAT(native->activityCalls[0].args, IsEmpty());

  Start("Test");
  manager.Channel()->DownloadGame({int64_t{5}, std::string("save.apk")});  // not text: null
  manager.Channel()->DownloadGame({std::string("u")});                      // missing: null
  // The list still holds the InstallApk call of the previous variant at index 0, so the two
  // downloads are at 1 and 2.
  ASSERT_EQ(native->activityCalls.size(), 3u);
  EXPECT_THAT(native->activityCalls[1].args,
              ElementsAre(NativeValue(std::monostate{}), NativeValue(std::string("save.apk"))));
  EXPECT_THAT(native->activityCalls[2].args,
              ElementsAre(NativeValue(std::string("u")), NativeValue(std::monostate{})));
}

// The social flows are the same in both variants that have them.
class SocialFlowTest : public ChannelLoginTest, public ::testing::WithParamInterface<const char*> {};

// With a session and a stored record, the answer comes during the Login call itself; neither a
// login dialog nor a profile request is started.
TEST_P(SocialFlowTest, LoggedInWithAStoredRecordAnswersFromTheStore) {
  Start(GetParam());
  engine.Settings().SetString("FACE_BOOK_INFO", kRecord);
  social->loggedIn = true;
  manager.Login("facebook", Recorder());
  EXPECT_THAT(results, ElementsAre(std::string("success|") + kRecord));
  EXPECT_THAT(social->loginPermissions, IsEmpty());
  EXPECT_THAT(social->graphCalls, IsEmpty());
}

TEST_P(SocialFlowTest, LoggedInWithoutARecordLogsOutAndFails) {
  Start(GetParam());
  // The Apple record must not stand in for the missing one: the failure below carries no info.
  engine.Settings().SetString("APPLE_INFO", "apple record");
  social->loggedIn = true;
  manager.Login("facebook", Recorder());
  EXPECT_THAT(results, ElementsAre("fail|null"));
  EXPECT_EQ(social->logouts, 1);
  // The record is cleared by writing an empty text, not by removing the key.
  EXPECT_EQ(Stored("FACE_BOOK_INFO"), "");
}

TEST_P(SocialFlowTest, ACancelledLoginFails) {
  Start(GetParam());
  manager.Login("facebook", Recorder());
  ASSERT_THAT(social->loginPermissions, ElementsAre(ElementsAre("public_profile", "email")));
  EXPECT_THAT(results, IsEmpty());  // waits for the service
  // False stands for a login that was not completed. The flow ends here and does not go on to ask
  // for the profile.
  social->CompleteLogin(false);
  EXPECT_THAT(results, ElementsAre("fail|null"));
  EXPECT_THAT(social->graphCalls, IsEmpty());
}

// Follows the whole chain: the login completes, one profile request goes out, its answer is turned
// into a record, and that record is both stored and reported.
TEST_P(SocialFlowTest, ALoginFetchesTheProfileStoresItAndTheNextLoginUsesTheStore) {
  Start(GetParam());
  manager.Login("facebook", Recorder());
  social->CompleteLogin(true);
  ASSERT_EQ(social->graphCalls.size(), 1u);
  EXPECT_EQ(social->graphCalls[0].query, "me?fields=id,name,picture.width(800).height(800)");
  EXPECT_EQ(social->graphCalls[0].method, SocialHttpMethod::Get);
  EXPECT_THAT(social->graphCalls[0].form, IsEmpty());
  social->AnswerGraph(kProfile);
  EXPECT_THAT(results, ElementsAre(std::string("success|") + kRecord));
  EXPECT_EQ(Stored("FACE_BOOK_INFO"), kRecord);

  manager.Login("facebook", Recorder());  // still logged in: from the store, no request
  EXPECT_THAT(results, ElementsAre(std::string("success|") + kRecord, std::string("success|") + kRecord));
  EXPECT_EQ(social->graphCalls.size(), 1u);

  EXPECT_TRUE(Logged("user-1"));           // the token's user id is logged
  EXPECT_TRUE(Logged(kRecord));            // and the profile record
  EXPECT_FALSE(Logged("token-secret-1"));  // never the token
  // The record begins with appid, so this fragment can only come from the raw answer. Default logs
  // that answer and GooglePlay does not.
  EXPECT_EQ(Logged(R"({"id":"10157")"), std::string(GetParam()) == "Default");  // the raw answer
}

TEST_P(SocialFlowTest, AnUnusableOrFailedProfileAnswerStoresNothingAndReportsFailure) {
  struct Answer {
    const char* raw;
    const char* error;
  };
  // The answers fail at different depths: no JSON, no text, an array instead of an object, a
  // missing picture, url or name, a null id, a picture of the wrong type, and finally a request
  // that failed with its own error text.
  const Answer answers[] = {
      {"not json", ""},
      {"", ""},
      {"[1,2]", ""},
      {R"({"id":"1","name":"n"})", ""},
      {R"({"id":"1","name":"n","picture":{"data":{}}})", ""},
      {R"({"id":"1","picture":{"data":{"url":"u"}}})", ""},
      {R"({"id":null,"name":"n","picture":{"data":{"url":"u"}}})", ""},
      {R"({"id":"1","name":"n","picture":"u"})", ""},
      {"", "the profile request failed: cannot reach host"},
  };
  Start(GetParam());
  for (const Answer& answer : answers) {
    results.clear();
    // The completed login of the previous round leaves the session open. Without this reset, Login
    // would take the path for a session without a record and never request the profile.
    social->loggedIn = false;
    manager.Login("facebook", Recorder());
    social->CompleteLogin(true);
    social->AnswerGraph(answer.raw, answer.error);
    EXPECT_THAT(results, ElementsAre("fail|null")) << answer.raw << answer.error;
    // Nothing may be written at all, not even an empty text, so the default has to come back.
    EXPECT_EQ(Stored("FACE_BOOK_INFO"), "<missing>") << answer.raw;
  }
  // Each unusable answer leaves exactly one error record: nine answers, nine records. The fixture
  // emptied the list when it was built.
  EXPECT_EQ(quill::LoggerInspection::ErrorList().size(), std::size(answers));
  EXPECT_TRUE(Logged("cannot reach host"));
}

// Other capitals, a trailing space or an empty type start no flow and report nothing, not even a
// failure.
TEST_P(SocialFlowTest, LoginTypesAreComparedExactly) {
  Start(GetParam());
  for (const char* type : {"Facebook", "FACEBOOK", "facebook ", "Apple", ""}) {
    manager.Login(type, Recorder());
  }
  EXPECT_THAT(results, IsEmpty());
  EXPECT_THAT(social->loginPermissions, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Variants, SocialFlowTest, ::testing::Values("Default", "GooglePlay"));

TEST_F(ChannelLoginTest, AppleLoginServesOnlyTheDefaultChannel) {
  engine.Settings().SetString("APPLE_INFO", "stored apple");
  Start("GooglePlay");
  manager.Login("apple", nullptr);
  Start("Test");
  manager.Login("apple", nullptr);
  EXPECT_THAT(results, IsEmpty());
  // The logins on the other two variants must leave the stored record as it was.
  EXPECT_EQ(Stored("APPLE_INFO"), "stored apple");

  Start("Default");
  manager.Login("apple", Recorder());
  EXPECT_THAT(results, ElementsAre("success|stored apple"));
  EXPECT_FALSE(Logged("stored apple"));

  results.clear();
  // An empty record counts as no record, so the login below stays silent.
  DefaultChannel::SaveAppleInfo("");
  manager.Login("apple", Recorder());
  EXPECT_THAT(results, IsEmpty());  // nothing stored: nothing reported
}

TEST_F(ChannelLoginTest, AppleSignInCompletionStoresTheRecordAndNeverLogsIt) {
  Start("Default");
  DefaultChannel::UserInfo info;
  info.userId = "001.abc";
  info.idToken = "eyJ.secret-token";
  info.code = "c0de";
  // Status 1 reports success and stores the record, while 0 below reports failure without info
  // although the same user data is passed. Both reach the recorder that Start left with the
  // manager. The name was not set, so the record holds null for it.
  DefaultChannelInspection::CompleteAppleSignIn(1, info);
  // The comparison is by text, so the order of the keys is part of the stored form.
  const std::string record = R"({"idToken":"eyJ.secret-token","userId":"001.abc","code":"c0de","name":null})";
  EXPECT_EQ(DefaultChannel::GetAppleInfo(), record);
  DefaultChannelInspection::CompleteAppleSignIn(0, info);
  EXPECT_THAT(results, ElementsAre("success|" + record, "fail|null"));
  EXPECT_FALSE(Logged("secret-token"));
  EXPECT_FALSE(Logged("c0de"));
}

// Default clears both records, GooglePlay only the social one, and Test neither. The logout count
// also tells whether the variant has a social login whose record must be gone.
TEST_F(ChannelLoginTest, LogoutClearsTheVariantsOwnRecords) {
  const struct {
    const char* stamp;
    const char* appleAfter;
    int logouts;
  } cases[] = {{"Default", "", 1}, {"GooglePlay", "apple", 1}, {"Test", "apple", 0}};
  for (const auto& c : cases) {
    // Written anew in each round, because the previous variant may have cleared them.
    engine.Settings().SetString("FACE_BOOK_INFO", "fb");
    engine.Settings().SetString("APPLE_INFO", "apple");
    social->logouts = 0;
    Start(c.stamp);
    manager.LoginOut();
    EXPECT_EQ(Stored("FACE_BOOK_INFO"), c.logouts ? "" : "fb") << c.stamp;
    EXPECT_EQ(Stored("APPLE_INFO"), c.appleAfter) << c.stamp;
    EXPECT_EQ(social->logouts, c.logouts) << c.stamp;
  }
}

TEST(LoginRecordTest, TextsAreWrittenInPrintableAsciiWithUpperCaseEscapes) {
  // Characters outside printable ASCII become escapes of four upper case hex digits. The bytes F0
  // 9F 98 80 are U+1F600; less 0x10000 that leaves 0xF600, whose upper ten bits 0x3D give D83D and
  // whose lower ten bits 0x200 give DE00. An invalid byte becomes the replacement character FFFD,
  // and a slash is not escaped.
  const struct {
    std::string name;
    std::string written;
  } cases[] = {
      {"Ana", R"("Ana")"},
      {"Jos\xC3\xA9", R"("Jos\u00E9")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\n\r\t\f\b", R"("\n\r\t\f\b")"},
      {std::string("\x01\x1F\x7F", 3), R"("\u0001\u001F\u007F")"},
      {"\xF0\x9F\x98\x80", R"("\uD83D\uDE00")"},  // outside the basic plane: a surrogate pair
      {"\xE4\xB8\xAD\\u00e9", R"("\u4E2D\\u00e9")"},  // a literal backslash-u stays as written
      {"bad\xFF", R"("bad\uFFFD")"},
  };
  for (const auto& c : cases) {
    // The ordered type keeps keys as they were inserted; the plain one would sort them and change
    // the text of a record.
    nlohmann::ordered_json record;
    record["name"] = c.name;
    EXPECT_EQ(WriteLoginRecord(record), "{\"name\":" + c.written + "}") << c.name;
  }
  std::string why;
  // A numeric id is accepted and written as text, so 42 becomes "42". The lower case escape is
  // read as a character and written again in upper case.
  EXPECT_EQ(BuildProfileRecord("app", R"({"id":42,"name":"Zo\u00eb","picture":{"data":{"url":"u"}}})",
                               &why),
            R"({"appid":"app","uid":"42","name":"Zo\u00EB","picture_url":"u"})");
}

}  // namespace
}  // namespace GameChannel
