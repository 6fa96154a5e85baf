// NotificationControl over the scriptable local-notifications package.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "ServicesFixture.h"
#include "services/NotificationControl.h"

namespace quill {
namespace {

using std::chrono::hours;

// Drives NotificationControl through its singleton and reads the outcome from the fake
// notifications package, which the base fixture installs anew for each test. LocalDay supplies
// dates relative to now, and Schedule passes them on with a fixed text and payload that the
// assertions look for. A ServiceStatus holding a value means failure, so has_value() is expected
// to be false on success. The first Instance() call registers the channel and cancels what is
// pending, so tests that count cancels count that one too.
class NotificationControlTest : public testing::ServicesTest {
 protected:
  // Local date parts `days` from today.
  static std::tm LocalDay(int days) {
    // Whole 24-hour steps are added before the conversion to local time, so month and year ends
    // carry over without extra code: one day after 31 January comes out as 1 February.
    const std::time_t later =
        std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + hours(24 * days));
    std::tm local{};
    localtime_r(&later, &local);
    return local;
  }

  ServiceStatus Schedule(const std::tm& day, int hour, bool daily = false, bool weekly = false) {
    // std::tm counts years from 1900 and months from 0, while the control takes calendar numbers:
    // tm_year 131 with tm_mon 0 is passed as 2031 and 1.
    return NotificationControl::Instance().NotificationMessage("Come back!", "reward:7",
                                                               day.tm_year + 1900, day.tm_mon + 1,
                                                               day.tm_mday, hour, daily, weekly);
  }
};

TEST_F(NotificationControlTest, CreationRegistersTheChannelAndClearsEverything) {
  NotificationControl::Instance();
  ASSERT_EQ(notifications->channels.size(), 1u);
  const platform::NotificationChannel& channel = notifications->channels[0];
  EXPECT_EQ(channel.id, "channel_id");
  EXPECT_EQ(channel.name, "Default Channel");
  EXPECT_EQ(channel.description, "Generic notifications");
  EXPECT_EQ(channel.importance, platform::NotificationImportance::High);
  // Joining the flags with || makes the check fail as soon as one of the four is set.
  EXPECT_FALSE(channel.canShowBadge || channel.enableLights || channel.enableVibration ||
               channel.canBypassDnd);
  EXPECT_EQ(notifications->scheduledCancels, 1);
  EXPECT_EQ(notifications->displayedCancels, 1);
}

TEST_F(NotificationControlTest, SchedulesAtTheHourWithTheRepeatOfTheFlags) {
  struct Case {
    bool daily, weekly;
    std::optional<std::chrono::seconds> repeat;
  };
  // Tomorrow keeps eight o'clock ahead of now at whatever hour the test runs; with today, an
  // afternoon run would schedule nothing.
  const std::tm tomorrow = LocalDay(1);
  // The last case sets both flags and expects 24 hours, so daily wins over weekly.
  for (const Case& c : {Case{false, false, std::nullopt}, Case{true, false, hours(24)},
                        Case{false, true, hours(24 * 7)}, Case{true, true, hours(24)}}) {
    // Each pass adds one entry, so without clearing, the size check would fail from the second
    // case on and index 0 would still show the first.
    notifications->scheduled.clear();
    ASSERT_FALSE(Schedule(tomorrow, 8, c.daily, c.weekly).has_value());
    ASSERT_EQ(notifications->scheduled.size(), 1u);
    const platform::LocalNotification& n = notifications->scheduled[0].notification;
    EXPECT_EQ(n.repeatInterval, c.repeat);
    EXPECT_EQ(n.text, "Come back!");
    EXPECT_EQ(n.intentData, "reward:7");
    EXPECT_TRUE(n.title.empty());
    EXPECT_EQ(notifications->scheduled[0].channelId, "channel_id");
    // The fire time is an absolute instant; turning it back into local parts shows that the hour
    // was taken as local time, on the hour exactly.
    const std::time_t fire = std::chrono::system_clock::to_time_t(n.fireTime);
    std::tm local{};
    localtime_r(&fire, &local);
    EXPECT_EQ(local.tm_mday, tomorrow.tm_mday);
    EXPECT_EQ(local.tm_hour, 8);
    EXPECT_EQ(local.tm_min, 0);
    EXPECT_EQ(local.tm_sec, 0);
  }
}

TEST_F(NotificationControlTest, TimesNotAheadScheduleNothing) {
  const std::tm today = LocalDay(0);
  // A time already past is not an error: the status stays empty and the empty list is the sole
  // sign of it. At 14:25 this asks for 14:00 today.
  EXPECT_FALSE(Schedule(today, today.tm_hour).has_value());  // minutes past the hour already
  EXPECT_FALSE(Schedule(LocalDay(-1), 23).has_value());
  EXPECT_TRUE(notifications->scheduled.empty());
}

TEST_F(NotificationControlTest, PartsThatFormNoDateAreAnError) {
  struct Parts {
    int year, month, day, hour;
  };
  NotificationControl& control = NotificationControl::Instance();
  // Each entry breaks one part and keeps the others valid, so a failure points at one check. 2030
  // is no leap year, which rules out 29 February, and hours run from 0 to 23.
  for (const Parts& p : {Parts{2030, 13, 1, 8}, Parts{2030, 0, 1, 8}, Parts{2030, 4, 31, 8},
                         Parts{2030, 2, 29, 8}, Parts{2030, 6, 0, 8}, Parts{2030, 6, 1, 24},
                         Parts{2030, 6, 1, -1}, Parts{0, 6, 1, 8}, Parts{10000, 6, 1, 8}}) {
    ServiceStatus failed =
        control.NotificationMessage("m", "u", p.year, p.month, p.day, p.hour, false, false);
    ASSERT_TRUE(failed.has_value()) << p.year << "-" << p.month << "-" << p.day << " " << p.hour;
    EXPECT_NE(failed->message.find("no valid date"), std::string::npos);
  }
  EXPECT_TRUE(notifications->scheduled.empty());
  EXPECT_FALSE(control.NotificationMessage("m", "u", 2032, 2, 29, 23, false, false).has_value());
  EXPECT_EQ(notifications->scheduled.size(), 1u) << "29 February of a leap year exists";
}

TEST_F(NotificationControlTest, AFireTimeBeyondTheLatestIsAnErrorAndLogged) {
  NotificationControl& control = NotificationControl::Instance();
  // These are real calendar dates, so they must get past the date check and fail on range instead.
  // A 64-bit nanosecond count from 1970 ends in 2262, so 2300 and 9999 would overflow such a
  // clock, while 2200 tests the bound itself.
  for (const int year : {2200, 2300, 9999}) {
    ServiceStatus failed = control.NotificationMessage("m", "u", year, 6, 1, 8, false, false);
    ASSERT_TRUE(failed.has_value()) << year;
    EXPECT_NE(failed->message.find("out of range"), std::string::npos) << failed->message;
  }
  EXPECT_TRUE(notifications->scheduled.empty());
  // One warning per refused year, three in all.
  EXPECT_EQ(log.Count(platform::LogType::Warning, "out of range"), 3u);
  // The last day before the bound is scheduled at its own time.
  ASSERT_FALSE(control.NotificationMessage("m", "u", 2199, 12, 30, 8, false, false).has_value());
  ASSERT_EQ(notifications->scheduled.size(), 1u);
  const std::time_t fire = std::chrono::system_clock::to_time_t(notifications->scheduled[0].notification.fireTime);
  std::tm local{};
  localtime_r(&fire, &local);
  EXPECT_EQ(local.tm_year + 1900, 2199);
  EXPECT_EQ(local.tm_hour, 8);
}

TEST_F(NotificationControlTest, ResumingClearsWhatWasScheduled) {
  NotificationControl::Instance();
  ASSERT_FALSE(Schedule(LocalDay(2), 10, /*daily=*/true).has_value());
  engine.RunFrame();
  engine.RaisePause(true);
  EXPECT_EQ(notifications->scheduled.size(), 1u) << "going to the background keeps them";
  engine.RaisePause(false);
  EXPECT_TRUE(notifications->scheduled.empty());
  // One cancel comes from creation and one from the resume, so going to the background added none.
  EXPECT_EQ(notifications->displayedCancels, 2);
}

TEST_F(NotificationControlTest, ReceivedMessageComesFromTheOpeningNotificationFirst) {
  NotificationControl& control = NotificationControl::Instance();
  EXPECT_EQ(control.GetReceiveMsg(), "");
  control.ReceiveLocalNotification("from-script");
  EXPECT_EQ(control.GetReceiveMsg(), "from-script");
  // Both sources are now filled, so the answer shows which one wins; the script's message serves
  // while no notification opened the app.
  notifications->openedBy = "reward:7";
  EXPECT_EQ(control.GetReceiveMsg(), "reward:7");
}

}  // namespace
}  // namespace quill
