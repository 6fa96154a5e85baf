#pragma once
// Where content lives: the packaged root (read-only content shipped with the application), the
// persistent root (the writable data folder that receives downloads), and the bundle-name rule.
//
// A module's files lie in "<Module>_AB/" under either root; a persistent copy of a file always wins
// over the packaged one (GetAssetBundleFileUrl), with no version comparison at this point.
//
// On this desktop platform the packaged root is a plain folder, which the web request facility
// reads as a file location; persistent files are handed to it as "file://" + path.
//
// Relative paths given here are built from module and bundle names that arrive from the update
// service, so they are checked before they are joined to a root (GameUtility::IsSafeRelativePath;
// empty means the root itself): a path that could leave its root gives nullopt after the error
// record "Refused content path ...".
//
// Stateless. REQUIRES: a running engine (the roots are its Paths); main thread.
#include <optional>
#include <string>
#include <string_view>

namespace quill {

// The players the content is built for, and the rest.
enum class PlayerPlatform { Android, IPhone, Desktop };

class AssetBundleUtility {
 public:
  // The platform this build runs as. The desktop build reports the Android player: its content
  // layout, server folders and stamps are the Android ones.
  static PlayerPlatform CurrentPlatform() { return PlayerPlatform::Android; }

  // "Android", "iOS"; nullopt for any other platform, after the error record "Error platform!!!".
  static std::optional<std::string> GetPlatformName(PlayerPlatform platform);

  // The packaged root itself for an empty path, else the root and `assetPath` joined with "/".
  static std::optional<std::string> GetStreamingAssetsFilePath(std::string_view assetPath);
  static std::optional<std::string> GetStreamingAssetsDataPath(std::string_view assetPath);
  // The persistent root itself for an empty path, else the root and `assetPath` joined with "/".
  static std::optional<std::string> GetPersistentDataPath(std::string_view assetPath);
  // "file://" followed by GetPersistentDataPath(assetPath).
  static std::optional<std::string> GetPersistentFilePath(std::string_view assetPath);
  // True when a file exists at GetPersistentDataPath(filePath).
  static bool CheckPersistentFileExsits(std::string_view filePath);
  // GetPersistentFilePath when the persistent file exists, else GetStreamingAssetsFilePath (also
  // when the file exists under neither root: the read then fails with the request's error).
  static std::optional<std::string> GetAssetBundleFileUrl(std::string_view filePath);

  // The bundle-name rule and its helpers (BundleNaming.h).
  static std::optional<std::string> AssetBundlePathToAssetBundleName(std::string_view assetPath);
  static std::string PackagePathToAssetsPath(std::string_view assetPath);
  static bool IsPackagePath(std::string_view assetPath);
  static std::string AssetsPathToPackagePath(std::string_view assetPath);
};

}  // namespace quill
