// Fuzz target: arbitrary bytes as a downloaded bundle patch (whole and frame by frame), through the writer's step that turns
// it into the bundle (see PatchBase.h for the input's layout). The patch is listed with its own
// size and SHA-256 so that every input reaches the decoder; the base is a file of the fixed base
// bytes. A patch either rebuilds a bundle of exactly the listed size or is refused with a reason.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <span>
#include <string>

#include "PatchBase.h"
#include "ScratchDir.h"
#include "assetbundles/BundlePatching.h"
#include "platform/bundle/Digest.h"

namespace {

using namespace quill;

const std::string& BaseFile() {
  static const std::string path = [] {
    const std::vector<uint8_t> bytes = fuzz::PatchBase();
    const std::string file = (fuzz::ScratchDir() / "base.bundle").string();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> base = fuzz::PatchBase();
  static const platform::Sha256Digest baseSha256 = platform::Sha256(base);
  if (size < 4) return 0;
  const std::span<const uint8_t> patchFile(data + 4, size - 4);
  for (auto format : {platform::PatchFormat::Whole, platform::PatchFormat::Frames}) {
    PatchChoice choice{"hall/texts.assetbundle", "hall/texts.patch", {}, BaseFile(),
                       fuzz::PatchTargetSize(data)};
    choice.patch = {patchFile.size(), platform::Sha256(patchFile), base.size(), baseSha256, format};
    const uint64_t targetSize = choice.targetSize;
    std::string contents(patchFile.begin(), patchFile.end());
    const std::string error = ApplyPatch(std::move(choice))(contents);
    if (error.empty() && contents.size() != targetSize) __builtin_trap();
    if (!error.empty() && contents.size() != patchFile.size()) __builtin_trap();
  }
  return 0;
}
