// Fuzz target: arbitrary bytes as the packaged build settings file, loaded and read by the dotted
// keys the shell asks for, of every kind.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "ScratchDir.h"
#include "platform/BuildSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using quill::platform::BuildSettings;
  static const std::string file = (quill::fuzz::ScratchDir() / "build_settings.json").string();
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const BuildSettings settings = BuildSettings::Load(file);
  for (const char* key : {"update.host", "update", "update.manifestPublicKey", "a.b.c", "", ".", "a..b"}) {
    (void)settings.GetString(key, "fallback");
    (void)settings.GetInt(key, -1);
    (void)settings.GetBool(key, true);
    (void)settings.Has(key);
  }
  return 0;
}
