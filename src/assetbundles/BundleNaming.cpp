/*
 * Converts between package paths, engine asset names and bundle names purely by rewriting text,
 * without looking at the file system.
 */
#include "assetbundles/BundleNaming.h"

#include "platform/Log.h"

namespace quill {

std::optional<std::string> AssetBundlePathToAssetBundleName(std::string_view assetPath) {
  if (assetPath.empty()) return std::nullopt;
  // Only "Assets/" is tested here. A path below it but outside the package folder is logged by the
  // reduction and keeps its full text.
  std::string path = assetPath.starts_with("Assets/") ? AssetsPathToPackagePath(assetPath)
                                                      : std::string(assetPath);
  std::string name;
  name.reserve(path.size() + AssetBundleSuffix.size());
  for (char c : path) {
    if (c == ' ') continue;
    name.push_back(c == '.' ? '_' : c);
  }
  // Appended after the dots are replaced so that its own dot survives: "Hall/Main Menu.lua"
  // becomes "hall/mainmenu_lua.assetbundle".
  name += AssetBundleSuffix;
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

std::string PackagePathToAssetsPath(std::string_view assetPath) {
  std::string path(AssetsPackagePrefix);
  path += assetPath;
  return path;
}

bool IsPackagePath(std::string_view assetPath) { return assetPath.starts_with(AssetsPackagePrefix); }

std::string AssetsPathToPackagePath(std::string_view assetPath) {
  if (!IsPackagePath(assetPath)) {
    platform::LogError("Asset path is not a package path!");
    return std::string(assetPath);
  }
  return std::string(assetPath.substr(AssetsPackagePrefix.size()));
}

}  // namespace quill
