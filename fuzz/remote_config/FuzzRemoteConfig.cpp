// Fuzz target: arbitrary bytes as the remote-configuration reply. It comes unsigned from a service
// the shell does not own, so every body must give values or a refusal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sdk/DesktopRemoteConfigSdk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  const auto values =
      quill::platform::ReadRemoteConfigValues(std::string_view(reinterpret_cast<const char*>(data), size), &why);
  if (!values && why.empty()) __builtin_trap();  // a refusal always says why
  return 0;
}
