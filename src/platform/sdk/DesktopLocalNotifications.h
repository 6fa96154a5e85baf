#pragma once
// Local notifications on this desktop platform: the notifications the game schedules are kept in
// the settings store (key "quill.notifications", a JSON array; channels under
// "quill.notification_channels"), so that they outlive the run and the executable can list them;
// nothing pops up on this machine. A notification whose fire time has passed and that does not
// repeat counts as on display.
//
// The executable says which stored notification opened the game with OpenedByNotification before
// the game starts; its intent data is kept from then on, even after the notification is cancelled.
//
// Main thread only; REQUIRES a running engine (for its settings store) for every call.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdk/LocalNotifications.h"

namespace quill::platform {

class SettingsStore;

inline constexpr const char* kStoredNotificationsKey = "quill.notifications";
inline constexpr const char* kNotificationChannelsKey = "quill.notification_channels";

struct StoredNotification {
  int id = 0;
  std::string channelId;
  std::string title;
  std::string text;
  std::string intentData;
  std::chrono::system_clock::time_point fireTime;
  std::optional<std::chrono::seconds> repeatInterval;
};

// The notifications kept in `store`, in the order they were scheduled.
std::vector<StoredNotification> ReadStoredNotifications(const SettingsStore& store);
// One line per notification for a person: id, local fire time, repeat, channel, text, intent data.
std::string DescribeStoredNotifications(const SettingsStore& store);
// Why the stored list cannot be read (damaged, too large, nested too deep, not a list), or nullopt
// when it reads (or nothing is stored).
std::optional<std::string> StoredNotificationsProblem(const SettingsStore& store);

class DesktopLocalNotifications final : public LocalNotifications {
 public:
  void RegisterChannel(const NotificationChannel& channel) override;
  int SendNotification(const LocalNotification& notification, std::string_view channelId) override;
  void CancelAllScheduled() override;
  void CancelAllDisplayed() override;
  std::optional<std::string> LastNotificationIntent() override { return openedBy_; }

  // The stored notification `id` opened the game. False when there is no such notification.
  bool OpenedByNotification(int id);

 private:
  std::optional<std::string> openedBy_;
};

}  // namespace quill::platform
