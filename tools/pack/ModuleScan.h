#pragma once
// Reads one module's authoring folder (Assets/AssetsPackage/<Module>/) into the list of assets to
// pack, each with its type (from the file extension) and bundle (from the folder rules).
// Hidden files (".name"), the rules file and a stray AssetsMap.bytes at the module's top level
// are not content. Every file name must be a safe relative path without ",", CR or LF, since the
// asset path map is a comma-separated line format.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bundle/BundleFormat.h"
#include "platform/bundle/BundleResult.h"

namespace quill::pack {

struct SourceAsset {
  std::string packagePath;  // "Hall/UI/Common/Icon.png"
  std::filesystem::path file;
  platform::AssetType type = platform::AssetType::Bytes;
  std::string bundleName;  // "hall/ui.assetbundle"
  std::string variant;
};

// Sorted by package path.
platform::BundleResult<std::vector<SourceAsset>> ScanModule(const std::string& module,
                                                           const std::filesystem::path& moduleDir);

platform::AssetType AssetTypeForFile(const std::filesystem::path& file);

}  // namespace quill::pack
