/*
 * Turns relative content paths into locations under the packaged or the persistent root. Both
 * roots go through one joining helper, whose nullopt for a refused path is passed on by the
 * callers. The choice between the roots is made by looking at the disk on each call, so a newly
 * downloaded file is picked up at the next lookup. The naming functions at the end only forward.
 */
#include "assetbundles/AssetBundleUtility.h"

#include <filesystem>
#include <system_error>

#include "assetbundles/BundleNaming.h"
#include "foundation/GameUtility.h"
#include "foundation/Logger.h"
#include "platform/Engine.h"

namespace quill {

namespace {

// Roots "/data" and "/data/" both turn "A_AB/x" into "/data/A_AB/x".
std::optional<std::string> UnderRoot(const std::filesystem::path& rootPath,
                                     std::string_view assetPath) {
  std::string root = rootPath.string();
  // The root comes back as configured, with no slash added.
  if (assetPath.empty()) return root;
  if (!GameUtility::IsSafeRelativePath(assetPath)) {
    Logger::LogError("Refused content path \"{0}\": it must be relative and stay inside its root",
                     assetPath);
    return std::nullopt;
  }
  // An unset root leaves the path relative rather than turning it into "/<path>".
  if (!root.empty() && !root.ends_with('/')) root += '/';
  return root + std::string(assetPath);
}

// Asked anew on each call, so paths follow the current engine.
const platform::Paths& Roots() { return platform::Engine::Current().GetPaths(); }

}  // namespace

std::optional<std::string> AssetBundleUtility::GetPlatformName(PlayerPlatform platform) {
  switch (platform) {
    case PlayerPlatform::Android:
      return "Android";
    case PlayerPlatform::IPhone:
      return "iOS";
    // Desktop ends here too.
    default:
      Logger::LogError("Error platform!!!");
      return std::nullopt;
  }
}

std::optional<std::string> AssetBundleUtility::GetStreamingAssetsFilePath(
    std::string_view assetPath) {
  return UnderRoot(Roots().packagedRoot, assetPath);
}

std::optional<std::string> AssetBundleUtility::GetStreamingAssetsDataPath(
    std::string_view assetPath) {
  return GetStreamingAssetsFilePath(assetPath);
}

std::optional<std::string> AssetBundleUtility::GetPersistentDataPath(std::string_view assetPath) {
  return UnderRoot(Roots().persistentRoot, assetPath);
}

std::optional<std::string> AssetBundleUtility::GetPersistentFilePath(std::string_view assetPath) {
  std::optional<std::string> path = GetPersistentDataPath(assetPath);
  if (!path) return std::nullopt;
  return "file://" + *path;
}

bool AssetBundleUtility::CheckPersistentFileExsits(std::string_view filePath) {
  const std::optional<std::string> path = GetPersistentDataPath(filePath);
  std::error_code error;
  // The error_code overload returns false where the other would throw; a directory also counts as
  // absent.
  return path && std::filesystem::is_regular_file(*path, error);
}

std::optional<std::string> AssetBundleUtility::GetAssetBundleFileUrl(std::string_view filePath) {
  // A refused path fails this test and is refused again below, giving nullopt after two error
  // records.
  if (CheckPersistentFileExsits(filePath)) return GetPersistentFilePath(filePath);
  return GetStreamingAssetsFilePath(filePath);
}

std::optional<std::string> AssetBundleUtility::AssetBundlePathToAssetBundleName(
    std::string_view assetPath) {
  // The quill:: qualifier is needed here and in the forwarders below: the bare name would find the
  // member itself and recurse.
  return quill::AssetBundlePathToAssetBundleName(assetPath);
}

std::string AssetBundleUtility::PackagePathToAssetsPath(std::string_view assetPath) {
  return quill::PackagePathToAssetsPath(assetPath);
}

bool AssetBundleUtility::IsPackagePath(std::string_view assetPath) {
  return quill::IsPackagePath(assetPath);
}

std::string AssetBundleUtility::AssetsPathToPackagePath(std::string_view assetPath) {
  return quill::AssetsPathToPackagePath(assetPath);
}

}  // namespace quill
