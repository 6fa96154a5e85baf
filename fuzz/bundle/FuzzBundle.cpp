// Fuzz target: arbitrary bytes as a bundle file (decode, list, load every asset by name and type,
// query any manifest, decode any sound clip), as a stored manifest, as a sound clip on its own and
// as a patch (whole or frame by frame) against a fixed base (see PatchBase.h). Every outcome must be a value; the sanitizers
// catch over-reads, leaks and undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "PatchBase.h"
#include "platform/bundle/Audio.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleManifest.h"
#include "platform/bundle/Ed25519.h"
#include "platform/bundle/FramePatch.h"
#include "platform/bundle/Zstd.h"

namespace {

using namespace quill::platform;

const Ed25519PublicKey kKey = {1, 2, 3};

void Query(const BundleManifest& manifest) {
  for (const std::string& name : manifest.BundleNames()) {
    (void)manifest.HashOf(name);
    (void)manifest.AllDependencies(name);
  }
  (void)manifest.NamesWithVariant();
  (void)manifest.VerifySignature(kKey);
}

void Exercise(Bundle& bundle) {
  for (const std::string& name : bundle.AssetNames()) {
    auto asset = bundle.Load(name);
    (void)bundle.Load(name, AssetType::Bytes);
    if (asset && (*asset)->Type() == AssetType::Manifest) {
      Query(static_cast<const BundleManifest&>(**asset));
    }
    if (asset && (*asset)->Type() == AssetType::Audio) {
      (void)static_cast<const AudioAsset&>(**asset).Decode();
    }
  }
  bundle.Unload(true);
}

void ApplyAsPatch(std::span<const uint8_t> input) {
  static const std::vector<uint8_t> base = quill::fuzz::PatchBase();
  if (input.size() < 4) return;
  std::vector<uint8_t> target(quill::fuzz::PatchTargetSize(input.data()));
  (void)ZstdApplyPatch(base, input.subspan(4), target);
  (void)ApplyFramePatch(base, input.subspan(4), target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> input(data, size);
  if (auto bundle = Bundle::Decode(input)) Exercise(**bundle);
  if (auto manifest = BundleManifest::Decode("m", input)) Query(**manifest);
  (void)DecodeAudio(input);  // a sound clip on its own, WAV or Ogg Vorbis
  ApplyAsPatch(input);
  return 0;
}
