#pragma once
// File, folder and path helpers of the shell and its scripts.
//
// The Safe family (names beginning with Safe) never lets an error escape: it logs
// "<Name> failed! path = ... with err = ..." through Logger::LogError and returns false or
// nullopt. The version, manifest and bundle files of the update code go through it.
//
// Every Safe write replaces its file through a temporary file in the same folder that is flushed to
// disk and then renamed over the target, so a crash leaves either the old file or the new one,
// never a torn one. Text is written as UTF-8 without a byte-order mark; the text readers accept
// one (and drop it).
//
// DeleteDirectory, the folder listings and the Check...CreateWhenNeeded functions let
// std::filesystem::filesystem_error (and std::bad_alloc) escape to their caller.
//
// The device and account operations at the end reach the native side through the platform's bridge
// (platform/native/NativeSide.h) and read the debug switch through a source that the developer
// switch installs, because this class sits below the channel and service libraries.
//
// Stateless apart from the data folder read from the running engine and the debug-flag source;
// main thread only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/physics/Physics.h"
#include "platform/ui/Vector.h"

namespace quill {

namespace platform {
class LayoutRect;
class TextWidget;
class ViewCamera;
}  // namespace platform

// A call to the native side that failed, or answered null or empty text where text was needed.
class NativeCallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GameUtility {
 public:
  static constexpr std::string_view AssetsFolderName = "Assets";

  // --- paths ---------------------------------------------------------------------------------

  // Every backslash replaced by a forward slash.
  static std::string FormatToEnginePath(std::string_view path);
  // Every forward slash replaced by a backslash.
  static std::string FormatToSysFilePath(std::string_view path);
  // After FormatToEnginePath: a path inside the application's data folder (the engine's
  // Paths::dataFolder) as "Assets" followed by the rest, e.g. "<data>/UI/a.png" ->
  // "Assets/UI/a.png"; nullopt for any other path, or when there is no data folder. REQUIRES: a
  // running engine.
  static std::optional<std::string> FullPathToAssetPath(std::string_view full_path);
  // The extension of the last path component with its dot, ASCII lower-cased (".png"); empty when
  // the name has no dot or ends in one.
  static std::string GetFileExtension(std::string_view path);

  // True for a relative path that stays below whatever it is joined to: not empty, not absolute,
  // no ".." component, no backslash, no NUL. Names that arrive from outside (scripts, the update
  // service) are checked with it before they are joined to a root.
  static bool IsSafeRelativePath(std::string_view path);

  // --- folder listings (every subfolder included; sorted; errors escape) -----------------------

  // nullopt when `path` is empty. With no `extensions`, every file under `path`; otherwise the
  // files whose GetFileExtension is in `extensions` (exclude false) or is not (exclude true). The
  // entries of `extensions` are lower case with the dot.
  static std::optional<std::vector<std::string>> GetSpecifyFilesInFolder(
      std::string_view path, const std::optional<std::vector<std::string>>& extensions,
      bool exclude);
  // nullopt when `path` is empty; otherwise every file under `path` whose name matches the wildcard
  // `pattern` ('*' any run of characters, '?' one character; "*.*" matches every name).
  static std::optional<std::vector<std::string>> GetSpecifyFilesInFolder(std::string_view path,
                                                                         std::string_view pattern);
  static std::optional<std::vector<std::string>> GetAllFilesInFolder(std::string_view path);
  // Every folder under `path`. Folder links are listed but not entered.
  static std::vector<std::string> GetAllDirsInFolder(std::string_view path);

  // --- ensuring and deleting folders (an empty argument does nothing; errors escape) -----------

  // Creates the folder that would hold `filePath`, with its parents.
  static void CheckFileAndCreateDirWhenNeeded(std::string_view filePath);
  // Creates `folderPath` with its parents.
  static void CheckDirAndCreateWhenNeeded(std::string_view folderPath);
  // Deletes a folder tree: each file made writable and deleted, each subfolder likewise, then the
  // folder itself. A link inside the tree is deleted as a link; what it points to is left alone.
  static void DeleteDirectory(std::string_view dirPath);

  // --- the Safe family ------------------------------------------------------------------------

  // false for an empty path. Creates the folder, then replaces the file (a read-only one too).
  static bool SafeWriteAllBytes(std::string_view outFile, std::span<const uint8_t> outBytes);
  // Each line followed by "\n".
  static bool SafeWriteAllLines(std::string_view outFile, const std::vector<std::string>& outLines);
  static bool SafeWriteAllText(std::string_view outFile, std::string_view text);

  // nullopt without logging for an empty path or a missing file; nullopt and a log line when the
  // file cannot be read.
  static std::optional<std::vector<uint8_t>> SafeReadAllBytes(std::string_view inFile);
  // Lines split at "\r\n", "\n" or "\r"; a final line break does not start another line.
  static std::optional<std::vector<std::string>> SafeReadAllLines(std::string_view inFile);
  static std::optional<std::string> SafeReadAllText(std::string_view inFile);

  // true for an empty path. Deletes the tree if it exists, then creates the folder empty.
  static bool SafeClearDir(std::string_view folderPath);
  // true also when there is no such folder.
  static bool SafeDeleteDir(std::string_view folderPath);
  // true also when there is no such file (a folder at the path is left alone).
  static bool SafeDeleteFile(std::string_view filePath);
  // false for an empty source; true and nothing changed when the source file does not exist.
  // Otherwise moves the source over the destination, which is replaced in one step.
  static bool SafeRenameFile(std::string_view sourceFileName, std::string_view destFileName);
  // false for an empty or missing source. Creates the destination's folder and replaces the
  // destination with a copy of the source (copying a file onto itself leaves it as it was).
  static bool SafeCopyFile(std::string_view fromFile, std::string_view toFile);

  // --- the primitive under the Safe writes, for callers that report errors their own way -------

  struct WriteResult {
    bool ok = true;
    std::string error;  // the reason when !ok
    explicit operator bool() const { return ok; }
  };
  // Replaces the file at `path` with `contents` through a flushed temporary file in the same folder
  // renamed over it. The folder must exist. Throws nothing.
  static WriteResult ReplaceFileContents(std::string_view path, std::string_view contents);
  // The same, letting go of `contents` as soon as they are written, before the flush, and then
  // calling `written` (when set), so a large body leaves memory while the disk catches up.
  static WriteResult ReplaceFileContents(std::string_view path, std::string&& contents,
                                         const std::function<void()>& written);
  // Makes the entries of the folder (files created, renamed into or out of it) durable. False
  // when it cannot be opened or flushed. Throws nothing.
  static bool SyncDir(std::string_view folderPath);

  // --- screen geometry (GameUtilityGeometry.cpp) ----------------------------------------------
  // A camera of null means a UI seen in Overlay mode (world units are screen pixels). Screen
  // points are pixels from the lower-left corner. REQUIRES: a running engine for the ray casts.

  // The nearest collider the ray hits, unlimited distance, default layers; nullopt for none.
  static std::optional<platform::RaycastHit> Raycast(const platform::Ray& ray);
  // The same within `maxDistance`, testing only the layer `luaLayerMask` mod 32 (a layer number,
  // not a mask: 5 tests mask 32).
  static std::optional<platform::RaycastHit> Raycast(const platform::Ray& ray, double maxDistance,
                                                     int luaLayerMask);
  // The UI projection of a world point to the screen, as (x, y, 0).
  static platform::Vec3 WorldToScreenPoint(const platform::ViewCamera* cam, platform::Vec3 worldPoint);
  // The camera's projection with z the distance in front of it; (0, 0, 0) without a camera.
  static platform::Vec3 WorldToScreenPoint3D(const platform::ViewCamera* cam, platform::Vec3 worldPoint);
  // The camera's inverse projection of (x, y, distance); (0, 0, 0) without a camera.
  static platform::Vec3 ScreenToWorldPoint3D(const platform::ViewCamera* cam, platform::Vec3 pos);
  // The camera's ray through the screen point (without a camera, the overlay ray along +z).
  static platform::Ray ScreenPointToRay(const platform::ViewCamera* cam, platform::Vec3 pos);
  // Where the screen point's ray meets the plane of `rect`; (0, 0, 0) when it does not, or no rect.
  static platform::Vec3 ScreenPointToWorld(const platform::LayoutRect* rect, platform::Vec2 screenPoint,
                                           const platform::ViewCamera* cam);
  // false without a rect; otherwise whether the screen point falls inside it (edges included).
  static bool RectangleContainsScreenPoint(const platform::LayoutRect* rect, platform::Vec2 screenPoint,
                                           const platform::ViewCamera* cam);
  // The screen point in `rect`'s local space (origin at its pivot); (0, 0) when the point's ray
  // misses the rect's plane, or no rect.
  static platform::Vec2 ScreenPointToLocalPointInRectangle(const platform::ViewCamera* cam,
                                                           const platform::LayoutRect* rect,
                                                           platform::Vec2 screenPoint);
  // The centre of `from` relative to the centre of `to`, both seen through `cam`; (0, 0) when
  // either is missing.
  static platform::Vec2 SwitchToRectTransform(const platform::ViewCamera* cam,
                                              const platform::LayoutRect* from,
                                              const platform::LayoutRect* to);
  // Sets the text's width to its preferred (measured) width and keeps its height, both with the
  // current anchors. A text without a layout rectangle is left alone.
  static void ResizeTextWidth(platform::TextWidget* text);

  // --- device account, store review, device and clock -----------------------------------------

  // The settings-store key of the device account entry.
  static constexpr std::string_view kImeiAccountKey = "quill_imei_account";
  // The bundle identifier whose store page GotoReview opens, whatever the running channel.
  static constexpr std::string_view kReviewBundleId = "com.vorn.android.quillmar";
  // 1970-01-01 00:00:00 UTC.
  static constexpr std::chrono::sys_seconds Epoch{};

  // The device identifier: NativeStringCall("getDeviceId"). Throws NativeCallError as it does.
  static std::string GetAccount();
  // No effect.
  static void SaveAccount(std::string_view imei);
  // Stores empty text under "quill_imei_account".
  static void DeleteAccount();
  // Always false: this program offers no Apple sign-in.
  static bool CanUseAppleLogin() { return false; }
  // Opens ReviewUrl() with the system's URL handler; without it, logs an error and opens nothing.
  static void GotoReview();
  // "https://<host>/store/apps/details?id=com.vorn.android.quillmar", the host being the build
  // setting "store.reviewHost"; nullopt when that setting is missing or is not a plain host name.
  static std::optional<std::string> ReviewUrl();
  // Whether the engine's device model is one of the notch-screen models, compared exactly.
  static bool IsBangSreen();
  // The debug-server flag of the developer switch at the moment of the call; false when none has
  // installed its source.
  static bool IsDebugVersion();
  static void SetDebugVersionSource(std::function<bool()> source);
  // Milliseconds from Epoch to now (UTC), the fraction cut off toward zero.
  static int64_t CurrentTimeMillis();
  static int64_t MillisSinceEpoch(std::chrono::system_clock::time_point time);

  // The text answer of the native side's static method `methodName` of "com.quill.util.GameUtil",
  // called with the current activity, as the program takes it: without its last character, and at
  // most 46 characters (counted in UTF-8 characters). Throws NativeCallError when the call fails or
  // answers null or empty text. AndroidSDKHelper::StringFuncCall is this call.
  static std::string NativeStringCall(std::string_view methodName);

  // --- the game's launch report (GameUtilityLaunch.cpp) ---------------------------------------
  // A content version counts as started once its main script's Start returned without error. A
  // game that has more to do before it is up calls HoldLaunchReport in Start and
  // ReportGameLaunched once it is; a process that ends before then counts as a failed start.

  static void HoldLaunchReport();
  static void ReportGameLaunched();
  // For the launch: a new start with no report held or made, and no observer.
  static void ResetLaunchReport();
  // `observer` (replacing any earlier one) runs once, at the next ReportGameLaunched.
  static void OnGameLaunchReported(std::function<void()> observer);
  static bool LaunchReportHeld();
  static bool GameLaunchReported();
};

}  // namespace quill
