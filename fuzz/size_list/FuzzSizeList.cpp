// Fuzz target: arbitrary bytes as the size list, read and summed the way the updater sums the sizes
// of what it will fetch. The sum must never overflow (UBSan aborts on a signed overflow).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/Logger.h"
#include "startup/UpdateLists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto sizes = quill::ReadSizeList(std::string_view(reinterpret_cast<const char*>(data), size));
  int64_t total = 0;
  for (const auto& [name, bytes] : sizes) {
    if (bytes < 0 || bytes > quill::kMaxListedBundleSize) __builtin_trap();
    total += bytes;
  }
  (void)total;
  quill::LoggerInspection::Reset();
  return 0;
}
