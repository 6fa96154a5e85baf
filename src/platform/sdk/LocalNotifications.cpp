/*
 * Keeps the process's one notifications package in a function-local static that Current and
 * Install share.
 */
#include "platform/sdk/LocalNotifications.h"

#include "platform/sdk/DesktopLocalNotifications.h"

namespace quill::platform {

namespace {

std::unique_ptr<LocalNotifications>& Installed() {
  static std::unique_ptr<LocalNotifications> package;
  return package;
}

}  // namespace

LocalNotifications& LocalNotifications::Current() {
  std::unique_ptr<LocalNotifications>& package = Installed();
  if (!package) package = std::make_unique<DesktopLocalNotifications>();
  return *package;
}

void LocalNotifications::Install(std::unique_ptr<LocalNotifications> package) {
  // Destroys the package held before, so references obtained earlier from Current must not be used
  // afterwards.
  Installed() = std::move(package);
}

}  // namespace quill::platform
