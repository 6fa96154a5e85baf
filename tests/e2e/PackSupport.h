#pragma once
// Content for the end-to-end tests, built with quill-pack (app version 1.0.0 unless said, signed), and the
// settings a launch against a local update service needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "endpoints/URLSetting.h"
#include "foundation/Logger.h"
#include "pack/PackBuild.h"
#include "pack/SigningKey.h"
#include "platform/BuildSettings.h"
#include "platform/bundle/DetachedSignature.h"
#include "platform_bundle/Fixtures.h"

namespace quill::testing {

inline void PackContent(const std::filesystem::path& assets, const std::string& resVersion,
                        std::optional<std::filesystem::path> packageRoot,
                        std::optional<std::filesystem::path> serverRoot,
                        const std::filesystem::path& signingKey, const std::string& appVersion = "1.0.0") {
  pack::BuildOptions options;
  options.assetsRoot = assets;
  options.modules = {"Hall"};
  options.packageRoot = std::move(packageRoot);
  options.serverRoot = std::move(serverRoot);
  options.resVersion = resVersion;
  options.appVersion = appVersion;
  options.signingKey = signingKey;
  auto built = pack::RunBuild(options);
  ASSERT_TRUE(built) << built.Error().ToString();
}

// A new signing key saved as root/sign.key; its public half in hex, empty when none was made.
inline std::string NewSigningKey(const std::filesystem::path& root) {
  auto key = pack::SigningKey::Generate();
  if (!key) return {};
  WriteFile(root / "sign.key", key->PrivatePem());
  return key->PublicKeyHex();
}

// The demo game signed with root/sign.key: 1.0.0 into root/package and 1.0.1 (v2 laid over v1)
// into the server layout under root/server.
inline void PackDemoContent(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  const fs::path content = QUILL_DEMO_CONTENT;
  for (const char* version : {"v1", "v2"}) {
    fs::create_directories(root / version / "AssetsPackage");
    fs::copy(content / "v1", root / version / "AssetsPackage", fs::copy_options::recursive);
  }
  fs::copy(content / "v2", root / "v2/AssetsPackage",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  PackContent(root / "v1", "1.0.0", root / "package", std::nullopt, root / "sign.key");
  PackContent(root / "v2", "1.0.1", std::nullopt, root / "server", root / "sign.key");
}

// The detached signature of `body` as the service file `servicePath`, made with the key in `keyFile`.
inline std::string DetachedSignature(const std::filesystem::path& keyFile, const std::string& servicePath,
                                     const std::string& body) {
  auto key = pack::SigningKey::ReadPem(keyFile);
  EXPECT_TRUE(key) << keyFile;
  if (!key) return {};
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(body.data()), body.size());
  return platform::FormatDetachedSignature(key->Sign(platform::DetachedSignatureMessage(servicePath, bytes)));
}

// Signs the file `servicePath` under `serverRoot` again (after a test changed it), as quill-pack
// signs: under the name taken from its content and beside it.
inline void SignServiceFile(const std::filesystem::path& serverRoot, const std::string& servicePath,
                            const std::filesystem::path& keyFile) {
  const auto bytes = ReadFile(serverRoot / servicePath);
  const std::string signature = DetachedSignature(keyFile, servicePath, std::string(bytes.begin(), bytes.end()));
  WriteFile(serverRoot / platform::ContentNamedSignaturePath(servicePath, bytes), signature);
  WriteFile(serverRoot / (servicePath + ".sig"), signature);
}

// Host manifests must be signed by `publicKeyHex`; the update service is at `serviceRoot`.
inline void UseUpdateService(const std::string& publicKeyHex, const std::string& serviceRoot) {
  platform::BuildSettings::Install(
      platform::BuildSettings(nlohmann::json{{"update", {{"manifestPublicKey", publicKeyHex}}}}));
  URLSetting::ResetRuntimeAddresses();
  URLSetting::ConfigureStartUpUrl("", serviceRoot);
  LoggerInspection::Reset();
}

// Undoes UseUpdateService.
inline void ForgetUpdateService() {
  URLSetting::ResetRuntimeAddresses();
  platform::BuildSettings::Install(platform::BuildSettings{});
  LoggerInspection::Reset();
}

}  // namespace quill::testing
