// Fuzz target: arbitrary bytes as the stored notifications (the settings store's
// "quill.notifications" value), read and listed as `quill notifications` lists them. The store is
// one in memory, so no input is written to a disk.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/SettingsStore.h"
#include "platform/sdk/DesktopLocalNotifications.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quill::platform;
  static SettingsStore store(":memory:");
  store.SetString(kStoredNotificationsKey, std::string_view(reinterpret_cast<const char*>(data), size));
  (void)ReadStoredNotifications(store);
  (void)DescribeStoredNotifications(store);
  return 0;
}
