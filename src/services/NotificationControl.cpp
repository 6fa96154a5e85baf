/*
 * Schedules local notifications from date parts and keeps one payload text for scripts to read
 * back. NotificationMessage has LocalFireTime turn the parts into epoch seconds, filters out times
 * that are too late or already past, and only then hands a notification to the package. The
 * channel id set up by Init is the one each notification is sent on. CleanNotification runs at
 * creation and on each return to the foreground, so anything scheduled earlier is gone by then.
 */
#include "services/NotificationControl.h"

#include <ctime>

#include "platform/Log.h"
#include "platform/sdk/LocalNotifications.h"

namespace quill {

namespace {

using Clock = std::chrono::system_clock;

platform::LocalNotifications& Package() { return platform::LocalNotifications::Current(); }

}  // namespace

void NotificationControl::Init() {
  CreateNotificationChannel();
  CleanNotification();
}

// Called for both directions of the change; only the return (paused false) cancels, so reminders
// scheduled before leaving survive while the game is in the background.
void NotificationControl::OnPause(bool paused) {
  if (!paused) CleanNotification();
}

void NotificationControl::CreateNotificationChannel() {
  platform::NotificationChannel channel;
  channel.id = kChannelId;
  channel.name = "Default Channel";
  channel.description = "Generic notifications";
  channel.importance = platform::NotificationImportance::High;
  Package().RegisterChannel(channel);
}

std::optional<std::time_t> NotificationControl::LocalFireTime(int32_t year, int32_t month,
                                                                    int32_t day, int32_t hour) {
  // The ranges are checked before the casts to unsigned below, where a negative month or day would
  // wrap to a large value.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || hour < 0 || hour > 23 || day < 1 ||
      day > 31) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // Catches days the month lacks: 31 April or 29 February 2023 pass the range check above but fail
  // here. Without this, mktime would quietly normalise 31 April to 1 May.
  if (!date.ok()) return std::nullopt;
  std::tm local{};
  // tm counts years from 1900 and months from 0: March 2025 becomes tm_year 125 and tm_mon 2.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_isdst = -1;  // whatever daylight saving time says for that date
  const std::time_t when = std::mktime(&local);
  if (when == static_cast<std::time_t>(-1)) return std::nullopt;
  return when;
}

ServiceStatus NotificationControl::NotificationMessage(const std::string& message,
                                                       const std::string& user_msg, int32_t year,
                                                       int32_t month, int32_t day, int32_t hour,
                                                       bool isRepeatDay, bool isRepeatWeek) {
  // 1.-2. The fire time, which must lie ahead, and within the range a fire time may take.
  const std::string when = std::to_string(year) + "-" + std::to_string(month) + "-" +
                           std::to_string(day) + " " + std::to_string(hour) + ":00";
  const std::optional<std::time_t> seconds = LocalFireTime(year, month, day, hour);
  if (!seconds) return ServiceError{"invalid argument: " + when + " is no valid date and hour"};
  // Compared in whole seconds, before the conversion to a clock time point, which could overflow
  // for a far year such as 9999.
  if (*seconds >= platform::kLatestFireTime.count()) {
    const std::string error = "invalid argument: " + when +
                              " is out of range: fire times end before 2200-01-01 00:00 UTC";
    platform::LogWarning("NotificationMessage: " + error);
    return ServiceError{error};
  }
  if (*seconds < 0) return std::nullopt;  // before the epoch: long past
  const Clock::time_point fireTime = Clock::from_time_t(*seconds);
  // An empty status only means no error: the caller cannot tell a skipped past time from a
  // scheduled one.
  if (fireTime <= Clock::now()) return std::nullopt;
  // 3.-5. Text, time and payload, the repeat interval, sent on the channel; the identifier the
  // package returns is not kept.
  platform::LocalNotification notification;
  notification.text = message;
  notification.fireTime = fireTime;
  notification.intentData = user_msg;
  // Daily wins when both flags are set; with neither, the interval keeps its default.
  if (isRepeatDay) {
    notification.repeatInterval = std::chrono::hours(24);
  } else if (isRepeatWeek) {
    notification.repeatInterval = std::chrono::hours(24 * 7);
  }
  Package().SendNotification(notification, kChannelId);
  return std::nullopt;
}

void NotificationControl::ReceiveLocalNotification(const std::optional<std::string>& msg) {
  receiveMsg = msg.value_or("");
}

std::string NotificationControl::GetReceiveMsg() {
  // A payload from the package overwrites the stored text, so it also replaces what
  // ReceiveLocalNotification set and remains the answer if a later call finds no intent.
  if (std::optional<std::string> intent = Package().LastNotificationIntent()) receiveMsg = *intent;
  return receiveMsg;
}

void NotificationControl::CleanNotification() {
  Package().CancelAllScheduled();
  Package().CancelAllDisplayed();
}

}  // namespace quill
