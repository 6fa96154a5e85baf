#pragma once
// Local notifications for the scripts, over the local-notifications package
// (platform/sdk/LocalNotifications.h): reminders at a local date and hour, once or repeating daily
// or weekly, and the payload of the notification that opened the game.
//
// The handler owns one channel ("channel_id", "Default Channel", high importance). Every
// notification of the game is cancelled when the handler is created and whenever the application
// returns from the background, so reminders only reach a player who is away; scripts schedule them
// anew each time. A fire time not later than now schedules nothing; date parts that form no date
// and hour (month 13, 31 April, hour 24, a year outside 1..9999), or a time from 2200 on (past the
// clock's range; platform::kLatestFireTime), are an error for the caller, the latter also logged.
//
// Created on first use. Main thread only.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "core/MonoSingleton.h"
#include "services/ServiceError.h"

namespace quill {

class NotificationControl : public MonoSingleton<NotificationControl> {
 public:
  static constexpr const char* kChannelId = "channel_id";

  void CreateNotificationChannel();
  ServiceStatus NotificationMessage(const std::string& message, const std::string& user_msg,
                                    int32_t year, int32_t month, int32_t day, int32_t hour,
                                    bool isRepeatDay, bool isRepeatWeek);
  void ReceiveLocalNotification(const std::optional<std::string>& msg);
  std::string GetReceiveMsg();

  // year-month-day hour:00:00 local time in seconds since the epoch; nothing when the parts form
  // no date and hour. Kept in seconds: a year far ahead does not fit the clock's nanoseconds.
  static std::optional<std::time_t> LocalFireTime(int32_t year, int32_t month, int32_t day,
                                                  int32_t hour);

 protected:
  void Init() override;
  void OnPause(bool paused) override;

 private:
  void CleanNotification();

  std::string receiveMsg;
};

}  // namespace quill
