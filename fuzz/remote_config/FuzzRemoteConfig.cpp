// Fuzz target: arbitrary bytes as the remote-configuration reply. It comes unsigned from a service
// the shell does not own, so every body must give values or a refusal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/sdk/DesktopRemoteConfigSdk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)quill::platform::ReadRemoteConfigValues(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
