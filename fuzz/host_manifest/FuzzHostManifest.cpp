// Fuzz target: arbitrary bytes as the host manifest bundle, through the trust check the updater
// runs. Once with a public key configured (the signature must be checked before anything reads the
// manifest) and once with the development setting that accepts unsigned manifests (so the decoding
// and the module and version checks behind the signature are reached too). Every outcome must be a
// manifest or a refusal; the sanitizers catch the rest.
#include <cstddef>
#include <cstdint>
#include <span>

#include <nlohmann/json.hpp>

#include "foundation/Logger.h"
#include "platform/BuildSettings.h"
#include "assetbundles/ContentTrust.h"

namespace {

using quill::ContentTrust;

const ContentTrust& Trust(bool acceptUnsigned) {
  static const ContentTrust keyed(quill::platform::BuildSettings(nlohmann::json{
      {"update", {{"manifestPublicKey", std::string(64, 'a')}}}}));
  static const ContentTrust unsignedAccepted(quill::platform::BuildSettings(
      nlohmann::json{{"update", {{"acceptUnsignedManifests", true}}}}));
  return acceptUnsigned ? unsignedAccepted : keyed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  const ContentTrust::HostManifestWanted wanted{"Hall", "1.0.1", "1.0.0", "1.0.0"};
  for (bool acceptUnsigned : {false, true}) {
    auto manifest = Trust(acceptUnsigned).OpenHostManifest(input, wanted);
    if (manifest) {
      for (const auto& entry : manifest->Entries()) {
        (void)manifest->AllDependencies(entry.name);
        (void)ContentTrust::BundleCheck(&entry)("");
      }
    }
  }
  quill::LoggerInspection::Reset();
  return 0;
}
