/*
 * Exposes the static helpers of GameUtility to Lua scripts, with the help text a script author
 * reads beside each entry. RegisterGameUtilityLua binds the path, file, device and launch entries,
 * then calls RegisterGeometry, which adds the screen and ray-cast entries under the same Lua name.
 * An entry forwards either through a plain function pointer or through a small lambda that fixes
 * the argument types. No state is kept here, so results and errors come from GameUtility itself,
 * and HitResults is the one place that reshapes a result.
 */
#include <optional>
#include <tuple>

#include "foundation/GameUtility.h"
#include "foundation/LuaExports.h"
#include "platform/lua/Lua.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/TextWidget.h"
#include "platform/ui/ViewCamera.h"

namespace quill {

namespace lua = platform::lua;
using G = GameUtility;

namespace {

using platform::LayoutRect;
using platform::Ray;
using platform::RaycastHit;
using platform::Vec2;
using platform::Vec3;
using platform::ViewCamera;

// Turns one optional hit into the two results a script receives. A hit becomes true and the hit, a
// miss becomes false and an empty optional, so the flag and the second value cannot disagree. Both
// Raycast entries go through here and must keep doing so, or the short and the long form would
// answer scripts differently.
std::tuple<bool, std::optional<RaycastHit>> HitResults(std::optional<RaycastHit> hit) {
  // The flag is computed as a separate bool before the tuple takes over the hit, so the move
  // cannot affect it.
  return {hit.has_value(), std::move(hit)};
}

// Screen geometry. The ray casts' out parameter `hitInfo` is their second result (nil for no hit):
// `local ok, hit = GameUtility.Raycast(ray, 100, 5)`.
void RegisterGeometry(lua::State& state) {
  using lua::Doc;
  // Uses the same type and Lua name as RegisterGameUtilityLua, so scripts find the geometry beside
  // the file helpers. The class description is given there and not repeated here. The names listed
  // in a Doc follow the order of the lambda's parameters; change both together, since scripts pass
  // arguments by position.
  lua::Class<GameUtility>(state, "GameUtility")
      .Static("Raycast", [](const Ray& ray) { return HitResults(G::Raycast(ray)); },
              Doc("true and the hit of the nearest collider the ray meets (any distance, the default layers); "
                  "false and nil when it meets none", {"ray"}))
      .Static("Raycast",
              [](const Ray& ray, double maxDistance, int luaLayerMask) {
                // The layer goes on as the plain number the script gave. Following the rule in the
                // help text, 5 and 37 both test layer 5 (37 mod 32 = 5), while a bit mask for
                // layer 5, which is 32, would test layer 0 instead.
                return HitResults(G::Raycast(ray, maxDistance, luaLayerMask));
              },
              Doc("the same within `maxDistance`, testing only the layer `luaLayerMask` (a layer number, taken "
                  "mod 32, not a mask)", {"ray", "maxDistance", "luaLayerMask"}))
      .Static("WorldToScreenPoint", [](ViewCamera* cam, Vec3 p) { return G::WorldToScreenPoint(cam, p); },
              Doc("the UI projection of a world point to the screen, as (x, y, 0) in pixels; a nil camera is a UI "
                  "drawn over the screen, whose world units are pixels", {"cam", "worldPoint"}))
      .Static("WorldToScreenPoint3D", [](ViewCamera* cam, Vec3 p) { return G::WorldToScreenPoint3D(cam, p); },
              Doc("the camera's projection of a world point: pixels, z its distance in front; (0, 0, 0) without a "
                  "camera", {"cam", "worldPoint"}))
      .Static("ScreenToWorldPoint3D", [](ViewCamera* cam, Vec3 p) { return G::ScreenToWorldPoint3D(cam, p); },
              Doc("the world point at screen pixels (x, y) and distance z in front of the camera; (0, 0, 0) "
                  "without a camera", {"cam", "pos"}))
      .Static("ScreenPointToRay", [](ViewCamera* cam, Vec3 p) { return G::ScreenPointToRay(cam, p); },
              Doc("the camera's ray through a screen point in pixels (without a camera, the ray along +z from the "
                  "point)", {"cam", "pos"}))
      .Static("ScreenPointToWorld",
              [](LayoutRect* rect, Vec2 p, ViewCamera* cam) { return G::ScreenPointToWorld(rect, p, cam); },
              Doc("where the screen point's ray meets the plane of `rect`; (0, 0, 0) when it does not, or without "
                  "a rect", {"rect", "screenPoint", "cam"}))
      .Static("RectangleContainsScreenPoint",
              [](LayoutRect* rect, Vec2 p, ViewCamera* cam) { return G::RectangleContainsScreenPoint(rect, p, cam); },
              Doc("whether the screen point falls inside `rect`, edges included; false without a rect",
                  {"rect", "screenPoint", "cam"}))
      .Static("ScreenPointToLocalPointInRectangle",
              [](ViewCamera* cam, LayoutRect* rect, Vec2 p) {
                // The camera comes first here and in SwitchToRectTransform, but last in
                // ScreenPointToWorld and RectangleContainsScreenPoint. Existing scripts depend on
                // each order, so making them uniform would break their calls.
                return G::ScreenPointToLocalPointInRectangle(cam, rect, p);
              },
              Doc("the screen point in `rect`'s local space (origin at its pivot); (0, 0) when its ray misses the "
                  "rect's plane, or without a rect", {"cam", "rect", "screenPoint"}))
      .Static("SwitchToRectTransform",
              [](ViewCamera* cam, LayoutRect* from, LayoutRect* to) { return G::SwitchToRectTransform(cam, from, to); },
              Doc("the centre of `from` relative to the centre of `to`, both seen through `cam`; (0, 0) when either "
                  "is missing", {"cam", "from", "to"}))
      .Static("ResizeTextWidth", [](platform::TextWidget* text) { G::ResizeTextWidth(text); },
              Doc("sets a text's width to its preferred (measured) width and keeps its height; a text without a "
                  "layout rectangle is left alone", {"text"}));
}

}  // namespace

// Needs one call for each Lua state that is to offer these helpers. Of the launch report, scripts
// get only the two calls that change it, HoldLaunchReport and ReportGameLaunched; setting the
// observer, resetting and querying are not bound here and stay with native code. Repeating
// ReportGameLaunched is harmless, because only the first call after a reset runs the observer.
void RegisterGameUtilityLua(lua::State& state) {
  using lua::Doc;
  // A helper can be bound by its bare address only while it has a single overload, because the
  // address of an overloaded function is ambiguous here. Adding an overload to such a helper in
  // GameUtility means changing its entry to a lambda, as was done for GetSpecifyFilesInFolder.
  // Default arguments do not survive in a function pointer either, so a script-side short form
  // needs an entry of its own.
  lua::Class<GameUtility>(state, "GameUtility", "file, folder, path, screen-geometry and device helpers")
      .Constant("AssetsFolderName", std::string(G::AssetsFolderName),
                "\"Assets\": the start `FullPathToAssetPath` gives a path")
      .Static("FormatToEnginePath", &G::FormatToEnginePath,
              Doc("the path with every backslash made a forward slash", {"path"}))
      .Static("FormatToSysFilePath", &G::FormatToSysFilePath,
              Doc("the path with every forward slash made a backslash", {"path"}))
      .Static("FullPathToAssetPath", &G::FullPathToAssetPath,
              Doc("a path inside the application's data folder as \"Assets/...\" (\"<data>/UI/a.png\" -> "
                  "\"Assets/UI/a.png\"); nil for any other path", {"fullPath"}))
      .Static("GetFileExtension", &G::GetFileExtension,
              Doc("the extension of the last name with its dot, in lower case (\".png\"); \"\" when it has none",
                  {"path"}))
      .Static("GetSpecifyFilesInFolder",
              [](std::string path, std::optional<std::vector<std::string>> extensions, bool exclude) {
                // One of two forms under the same script name: this one takes a list of extensions
                // or nil, plus the flag. With {".png"} and exclude false the result holds the .png
                // files; with exclude true it holds the files with another extension. A nil list
                // arrives as an empty optional, which is different from a list without entries.
                return G::GetSpecifyFilesInFolder(path, extensions, exclude);
              },
              Doc("the files below a folder, subfolders included, sorted: those whose extension is in "
                  "`extensions` (lower case with the dot; nil: every file), or with `exclude` those whose is not; "
                  "nil for \"\"; raises an error for a folder that cannot be read",
                  {"path", "extensions", "exclude"}))
      .Static("GetSpecifyFilesInFolder", [](std::string path, std::string pattern) {
        // The string argument selects the wildcard overload in C++. For example, "icon_?.png"
        // matches "icon_1.png" but not "icon_12.png", while "icon_*.png" matches both.
        return G::GetSpecifyFilesInFolder(path, pattern);
      }, Doc("the files below a folder whose names match a wildcard (`*` any run of characters, `?` one; \"*.*\" "
             "every name)", {"path", "pattern"}))
      .Static("GetAllFilesInFolder", &G::GetAllFilesInFolder,
              Doc("every file below a folder, subfolders included, sorted; nil for \"\"; raises an error for a "
                  "folder that cannot be read", {"path"}))
      .Static("GetAllDirsInFolder", &G::GetAllDirsInFolder,
              Doc("every folder below a folder, sorted (folder links listed, not entered); raises an error for a "
                  "folder that cannot be read", {"path"}))
      .Static("CheckFileAndCreateDirWhenNeeded", &G::CheckFileAndCreateDirWhenNeeded,
              Doc("creates the folder a file would go into, with its parents (nothing for \"\"); raises an error "
                  "when it cannot", {"filePath"}))
      .Static("CheckDirAndCreateWhenNeeded", &G::CheckDirAndCreateWhenNeeded,
              Doc("creates a folder with its parents (nothing for \"\"); raises an error when it cannot",
                  {"folderPath"}))
      .Static("DeleteDirectory", &G::DeleteDirectory,
              Doc("deletes a folder and everything in it (a link inside is deleted as a link); raises an error when "
                  "it cannot", {"dirPath"}))
      .Static("SafeWriteAllBytes", [](std::string file, std::vector<uint8_t> bytes) {
        // The lambda owns the path and the bytes until the call returns, so they stay valid
        // however the helper takes them. Failure comes back as false, unlike the folder helpers
        // above, which raise an error; a script has to test the result to notice a failed write.
        return G::SafeWriteAllBytes(file, bytes);
      }, Doc("replaces a file with the bytes in one step, creating its folder; false for \"\" and on failure "
             "(logged)", {"outFile", "outBytes"}))
      .Static("SafeWriteAllLines", &G::SafeWriteAllLines,
              Doc("replaces a file with the lines, each followed by \"\\n\", in one step; false as for "
                  "`SafeWriteAllBytes`", {"outFile", "outLines"}))
      .Static("SafeWriteAllText", &G::SafeWriteAllText,
              Doc("replaces a file with the text (UTF-8) in one step; false as for `SafeWriteAllBytes`",
                  {"outFile", "text"}))
      .Static("SafeReadAllBytes", &G::SafeReadAllBytes,
              Doc("the bytes of a file; nil for \"\" or a missing file (nothing logged) and for one that cannot be "
                  "read (logged)", {"inFile"}))
      .Static("SafeReadAllLines", &G::SafeReadAllLines,
              Doc("the lines of a file, split at \"\\r\\n\", \"\\n\" or \"\\r\"; nil as for `SafeReadAllBytes`",
                  {"inFile"}))
      .Static("SafeReadAllText", &G::SafeReadAllText,
              Doc("the text of a file (a byte-order mark dropped); nil as for `SafeReadAllBytes`", {"inFile"}))
      .Static("SafeClearDir", &G::SafeClearDir,
              Doc("empties a folder, creating it when missing; true for \"\"; false on failure (logged)",
                  {"folderPath"}))
      .Static("SafeDeleteDir", &G::SafeDeleteDir,
              Doc("deletes a folder and everything in it; true also when there is none; false on failure (logged)",
                  {"folderPath"}))
      .Static("SafeDeleteFile", &G::SafeDeleteFile,
              Doc("deletes a file; true also when there is none (a folder at the path is left alone); false on "
                  "failure (logged)", {"filePath"}))
      .Static("SafeRenameFile", &G::SafeRenameFile,
              Doc("moves a file over the destination in one step; true, changing nothing, when the source does "
                  "not exist; false for an empty source and on failure (logged)",
                  {"sourceFileName", "destFileName"}))
      .Static("SafeCopyFile", &G::SafeCopyFile,
              Doc("copies a file over the destination, creating its folder; false for an empty or missing source "
                  "and on failure (logged)", {"fromFile", "toFile"}))
      // Device account, store review, device and clock. GetAccount raises the native side's
      // failure (or an empty answer) as a Lua error.
      .Static("GetAccount", &G::GetAccount,
              "the device identifier, asked of the native side on every call; raises an error when the native "
              "call fails or answers nothing")
      .Static("SaveAccount", [](const std::string& imei) { G::SaveAccount(imei); },
              Doc("takes an account text and does nothing with it (kept for older scripts)", {"imei"}))
      .Static("DeleteAccount", &G::DeleteAccount, "stores an empty device account in the settings")
      .Static("CanUseAppleLogin", &G::CanUseAppleLogin,
              "false: sign-in with the platform account is not offered")
      .Static("GotoReview", &G::GotoReview,
              "opens the store page for a review; without the build setting `store.reviewHost` it logs an error "
              "and opens nothing")
      .Static("HoldLaunchReport", &G::HoldLaunchReport,
              "called in `GameMain.Start`: the content version counts as started only at `ReportGameLaunched`, "
              "not when `Start` returns; a process that ends before then counts as a failed start")
      .Static("ReportGameLaunched", &G::ReportGameLaunched,
              "the game is up: the content version counts as started (the one it replaced is no longer kept for "
              "a rollback)")
      .Static("IsBangSreen", &G::IsBangSreen, "whether the device model is one of the notch-screen models")
      .Static("IsDebugVersion", &G::IsDebugVersion,
              "the developer switch's debug-server flag at the moment of the call (false before the switch is up)")
      .Static("CurrentTimeMillis", &G::CurrentTimeMillis, "milliseconds since 1970-01-01 UTC");
  // Runs after the chain above is complete, so the class has been registered with its description
  // before the second registration extends it. Without this call scripts would have no Raycast, no
  // screen conversions and no ResizeTextWidth.
  RegisterGeometry(state);
}

}  // namespace quill
