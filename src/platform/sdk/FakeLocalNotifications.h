#pragma once
// A scriptable local-notifications package for tests: keeps what is scheduled in memory and
// counts the cancellations; the test says which notification opened the game.
//
// Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "platform/sdk/LocalNotifications.h"

namespace quill::platform {

class FakeLocalNotifications final : public LocalNotifications {
 public:
  struct Sent {
    int id;
    LocalNotification notification;
    std::string channelId;
  };

  void RegisterChannel(const NotificationChannel& channel) override { channels.push_back(channel); }
  int SendNotification(const LocalNotification& notification, std::string_view channelId) override {
    scheduled.push_back({nextId, notification, std::string(channelId)});
    return nextId++;
  }
  void CancelAllScheduled() override {
    scheduled.clear();
    ++scheduledCancels;
  }
  void CancelAllDisplayed() override { ++displayedCancels; }
  std::optional<std::string> LastNotificationIntent() override { return openedBy; }

  // State the test sets.
  std::optional<std::string> openedBy;

  // What the code under test did.
  std::vector<NotificationChannel> channels;
  std::vector<Sent> scheduled;  // still scheduled
  int scheduledCancels = 0;
  int displayedCancels = 0;
  int nextId = 1;
};

}  // namespace quill::platform
