// Fuzz target: arbitrary bytes as the launch record in the persistent root. A record that is read
// must be written back and read again as the same record, or a start after a damaged record would
// lose the failures that lead to a rollback.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "FuzzEngine.h"
#include "foundation/Logger.h"
#include "startup/ContentLaunches.h"

namespace {

bool Same(const quill::LaunchRecord& a, const quill::LaunchRecord& b) {
  return a.version == b.version && a.state == b.state && a.failures == b.failures &&
         a.reason == b.reason && a.good == b.good && a.bad == b.bad;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path root = quill::fuzz::FuzzEngine().GetPaths().persistentRoot;
  static const bool made = std::filesystem::create_directories(root);
  (void)made;
  std::ofstream(root / quill::LaunchRecord::kFileName, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const quill::LaunchRecord record = quill::LaunchRecord::Read();
  if (!record.Write()) __builtin_trap();
  if (!Same(record, quill::LaunchRecord::Read())) __builtin_trap();
  quill::LoggerInspection::Reset();
  return 0;
}
