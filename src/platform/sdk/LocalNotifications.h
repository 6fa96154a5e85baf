#pragma once
// The local-notifications package as the program sees it: notification channels, scheduling,
// cancelling, and the notification whose tap opened the game.
//
// One package serves the process: Current() gives the installed one, or the desktop stand-in
// (DesktopLocalNotifications.h) when none was installed. Main thread only.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quill::platform {

enum class NotificationImportance { None, Low, Default, High };

struct NotificationChannel {
  std::string id;
  std::string name;
  std::string description;
  NotificationImportance importance = NotificationImportance::Default;
  bool canBypassDnd = false;
  bool canShowBadge = false;
  bool enableLights = false;
  bool enableVibration = false;
  int lockScreenVisibility = 0;
};

// Fire times end before the start of 2200 UTC (seconds since the epoch, exclusive). The system
// clock counts nanoseconds in 64 bits and so ends in 2262: a time read from outside is checked
// against this bound before it is converted, and no reminder is meant for centuries ahead.
inline constexpr std::chrono::seconds kLatestFireTime{7258118400};

struct LocalNotification {
  std::string title;
  std::string text;
  std::chrono::system_clock::time_point fireTime;
  std::optional<std::chrono::seconds> repeatInterval;
  // Handed back when the player opens the game from this notification.
  std::string intentData;
};

class LocalNotifications {
 public:
  LocalNotifications() = default;
  LocalNotifications(const LocalNotifications&) = delete;
  LocalNotifications& operator=(const LocalNotifications&) = delete;
  virtual ~LocalNotifications() = default;

  virtual void RegisterChannel(const NotificationChannel& channel) = 0;
  // Schedules `notification` on the channel; returns its identifier.
  virtual int SendNotification(const LocalNotification& notification,
                               std::string_view channelId) = 0;
  // Cancels every notification still to come (repeating ones included).
  virtual void CancelAllScheduled() = 0;
  // Removes every notification on display.
  virtual void CancelAllDisplayed() = 0;
  // The intent data of the notification that opened the game, if one did.
  virtual std::optional<std::string> LastNotificationIntent() = 0;

  static LocalNotifications& Current();
  // Replaces the process's package; nullptr goes back to the desktop stand-in.
  static void Install(std::unique_ptr<LocalNotifications> package);
};

}  // namespace quill::platform
