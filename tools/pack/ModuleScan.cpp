/*
 * Walks a module folder and decides, file by file, whether it is content, which type it has and
 * which bundle and variant it goes to. The folder's rules are read first, then the sorted listing
 * is filtered, checked and placed in a single pass. A file the rules do not place is left out
 * without an error, while a forbidden name or a bundle with two variants stops the whole scan.
 */
#include "pack/ModuleScan.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "assetbundles/BundleNaming.h"
#include "pack/PackFiles.h"
#include "pack/PackRules.h"

namespace quill::pack {

namespace fs = std::filesystem;
using platform::AssetType;
using platform::BundleErrorKind;
using platform::BundleResult;
using platform::MakeBundleError;

// The extension is lower-cased first, so "Icon.PNG" is a texture too. An unknown or absent
// extension gives Bytes, which is packed without a decode check.
AssetType AssetTypeForFile(const fs::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") return AssetType::Texture;
  if (ext == ".wav" || ext == ".ogg") return AssetType::Audio;
  if (ext == ".prefab") return AssetType::Prefab;
  return AssetType::Bytes;
}

namespace {

// No rules file means default rules; one that exists but cannot be read or parsed is an error.
BundleResult<PackRules> ReadRules(const fs::path& moduleDir) {
  fs::path file = moduleDir / kRulesFileName;
  if (!fs::exists(file)) return PackRules{};
  auto text = ReadFileBytes(file);
  if (!text) return text.Error();
  return PackRules::Parse(std::string(text->begin(), text->end()));
}

// One dotted component is enough: "UI/.cache/a.png" is hidden. The path must be relative to the
// module, or a dotted folder above it would hide everything.
bool IsHidden(const fs::path& relative) {
  for (const auto& part : relative) {
    if (part.string().starts_with(".")) return true;
  }
  return false;
}

bool IsMapSafe(const std::string& path) {
  return platform::IsSafeRelativePath(path) && path.find_first_of(",\r\n") == std::string::npos;
}

BundleResult<std::vector<fs::path>> ListFiles(const fs::path& moduleDir) {
  std::vector<fs::path> files;
  std::error_code ec;
  // The error_code forms report a failed step through `ec` instead of throwing. Such a failure
  // ends the loop, so `ec` is tested after it, before a partial list could pass as complete.
  for (fs::recursive_directory_iterator it(moduleDir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(it->path().lexically_relative(moduleDir));
  }
  if (ec) return MakeBundleError(BundleErrorKind::IoError, "cannot list " + moduleDir.string() + ": " + ec.message());
  // Directory order is unspecified; sorting gives the same asset order on each run. Generic
  // strings use "/" on every platform, so the separator does not affect the order.
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.generic_string() < b.generic_string(); });
  return files;
}

}  // namespace

BundleResult<std::vector<SourceAsset>> ScanModule(const std::string& module, const fs::path& moduleDir) {
  if (!fs::is_directory(moduleDir)) {
    return MakeBundleError(BundleErrorKind::IoError, "no module folder " + moduleDir.string());
  }
  auto rules = ReadRules(moduleDir);
  if (!rules) return rules.Error();
  auto files = ListFiles(moduleDir);
  if (!files) return files.Error();
  std::vector<SourceAsset> assets;
  std::map<std::string, std::string> variants;  // bundle name -> variant, to catch conflicts
  for (const fs::path& relative : *files) {
    const std::string rel = relative.generic_string();
    // `rel` is the whole relative path, so the rules file and the map are skipped only at the top
    // level, while hidden parts count at any depth.
    if (IsHidden(relative) || rel == kRulesFileName || rel == AssetsPathMapFileName) continue;
    const std::string packagePath = module + "/" + rel;
    if (!IsMapSafe(packagePath)) {
      return MakeBundleError(BundleErrorKind::BadFormat, "file name not allowed in content: " + packagePath);
    }
    auto placement = rules->Place(rel);
    if (!placement) continue;
    SourceAsset asset{packagePath, moduleDir / relative, AssetTypeForFile(relative),
                      *AssetBundlePathToAssetBundleName(module + "/" + placement->bundlePath),
                      placement->variant};
    // emplace keeps the variant of the bundle's first asset. If that was "hd" and a later asset of
    // the same bundle has "sd", nothing is inserted and the comparison fails the scan.
    auto [it, inserted] = variants.emplace(asset.bundleName, asset.variant);
    if (!inserted && it->second != asset.variant) {
      return MakeBundleError(BundleErrorKind::BadFormat, "bundle " + asset.bundleName + " gets two variants");
    }
    assets.push_back(std::move(asset));
  }
  return assets;
}

}  // namespace quill::pack
