#pragma once
// What the shell knows of the device it runs on. On this desktop platform the model is the
// machine's product name (or "desktop") and the identifier is derived from the machine id, hashed
// so that the raw id never leaves the machine. Tests and the executable may override both.
#include <string>

namespace quill::platform {

struct DeviceInfo {
  std::string model;
  std::string uniqueIdentifier;
};

// The process-wide device facts, read once on first use. Main thread only.
DeviceInfo& Device();

}  // namespace quill::platform
