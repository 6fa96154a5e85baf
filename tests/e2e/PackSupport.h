#pragma once
// Builds content with quill-pack for the end-to-end tests: app version 1.0.0, signed.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "pack/PackBuild.h"

namespace quill::testing {

inline void PackContent(const std::filesystem::path& assets, const std::string& resVersion,
                        std::optional<std::filesystem::path> packageRoot,
                        std::optional<std::filesystem::path> serverRoot,
                        const std::filesystem::path& signingKey) {
  pack::BuildOptions options;
  options.assetsRoot = assets;
  options.modules = {"Hall"};
  options.packageRoot = std::move(packageRoot);
  options.serverRoot = std::move(serverRoot);
  options.resVersion = resVersion;
  options.appVersion = "1.0.0";
  options.signingKey = signingKey;
  auto built = pack::RunBuild(options);
  ASSERT_TRUE(built) << built.Error().ToString();
}

}  // namespace quill::testing
