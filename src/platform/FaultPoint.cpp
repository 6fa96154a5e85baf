/*
 * Raises a signal when execution reaches the one point named in QUILL_FAULT_POINT, which is parsed
 * on the first call and kept from then on.
 */
#include "platform/FaultPoint.h"

#include <csignal>
#include <cstdlib>
#include <string>

namespace quill::platform {

namespace {

struct Armed {
  std::string name;  // empty: no point is armed
  int signal = SIGKILL;
};

Armed ReadArmed() {
  Armed armed;
  const char* value = std::getenv("QUILL_FAULT_POINT");
  if (value == nullptr) return armed;
  armed.name = value;
  // "save:6" gives the name "save" and signal 6; "save:x" parses to 0 and keeps SIGKILL.
  if (const size_t colon = armed.name.rfind(':'); colon != std::string::npos) {
    const int signal = std::atoi(armed.name.c_str() + colon + 1);
    if (signal > 0) armed.signal = signal;
    armed.name.resize(colon);
  }
  return armed;
}

}  // namespace

void ReachFaultPoint(std::string_view name) {
  static const Armed armed = ReadArmed();
  if (!armed.name.empty() && armed.name == name) std::raise(armed.signal);
}

}  // namespace quill::platform
