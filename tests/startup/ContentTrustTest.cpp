// Host manifests are trusted only when signed with the configured key; bundles only when they are
// the bytes the manifest describes.
#include <gtest/gtest.h>

#include "foundation/Logger.h"
#include "pack/SigningKey.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/bundle/Digest.h"
#include "platform/bundle/ManifestWriter.h"
#include "startup/ContentTrust.h"

namespace quill {
namespace {

const std::string kBundleFile = "bytes of hall/lua.assetbundle";

std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A Hall manifest listing one bundle, signed by `key` when given.
Manifest HostManifest(const pack::SigningKey* key) {
  platform::ManifestEntry entry;
  entry.name = "hall/lua.assetbundle";
  entry.sha256 = platform::Sha256(AsBytes(kBundleFile));
  entry.hash = platform::BundleHash::FromSha256(entry.sha256);
  entry.size = kBundleFile.size();
  const auto body = platform::EncodeManifestBody("Hall", {entry});
  const auto stored = key ? platform::EncodeManifestStored(body, key->Sign(body))
                          : platform::EncodeManifestStored(body);
  platform::BundleWriter writer;
  writer.Add(Manifest::assetName, platform::AssetType::Manifest, stored);
  auto bundle = platform::Bundle::Decode(std::move(*writer.Finish()));
  Manifest manifest("Hall");
  manifest.LoadFromAssetbundle(bundle->get());
  return manifest;
}

platform::BuildSettings Settings(const std::string& publicKey, bool acceptUnsigned) {
  return platform::BuildSettings(nlohmann::json{
      {"update", {{"manifestPublicKey", publicKey}, {"acceptUnsignedManifests", acceptUnsigned}}}});
}

TEST(ContentTrustTest, AcceptsOnlyManifestsSignedWithTheConfiguredKey) {
  auto key = pack::SigningKey::Generate();
  auto other = pack::SigningKey::Generate();
  ASSERT_TRUE(key && other);
  const std::string publicKey = key->PublicKeyHex();
  const Manifest signedByKey = HostManifest(&*key);
  const Manifest signedByOther = HostManifest(&*other);
  const Manifest unsignedManifest = HostManifest(nullptr);
  const Manifest notLoaded("Hall");
  struct Case {
    const char* name;
    const Manifest& manifest;
    platform::BuildSettings settings;
    bool accepted;
  } cases[] = {
      {"signed with the key", signedByKey, Settings(publicKey, false), true},
      {"signed with another key", signedByOther, Settings(publicKey, false), false},
      {"unsigned", unsignedManifest, Settings(publicKey, false), false},
      {"unsigned, development setting", unsignedManifest, Settings(publicKey, true), true},
      {"no key configured", signedByKey, Settings("", false), false},
      {"not loaded", notLoaded, Settings(publicKey, true), false},
  };
  for (const auto& c : cases) {
    LoggerInspection::Reset();
    EXPECT_EQ(ContentTrust(c.settings).AcceptHostManifest(c.manifest), c.accepted) << c.name;
  }
  LoggerInspection::Reset();
}

TEST(ContentTrustTest, ABundleMustBeTheBytesTheManifestDescribes) {
  auto manifest = std::make_unique<Manifest>(HostManifest(nullptr));
  const auto check = ContentTrust::BundleCheck(manifest.get(), "hall/lua.assetbundle");
  const auto unlisted = ContentTrust::BundleCheck(manifest.get(), "hall/other.assetbundle");
  manifest.reset();  // the checks run later, on a writer thread, with their own copy
  std::string flipped = kBundleFile;
  flipped[3] ^= 1;
  EXPECT_EQ(check(kBundleFile), "");
  EXPECT_EQ(check(flipped), "SHA-256 differs from the host manifest's");
  EXPECT_EQ(check(kBundleFile + "x"), "size " + std::to_string(kBundleFile.size() + 1) +
                                          " differs from the host manifest's " +
                                          std::to_string(kBundleFile.size()));
  EXPECT_EQ(unlisted(kBundleFile), "the bundle is not in the host manifest");
}

}  // namespace
}  // namespace quill
