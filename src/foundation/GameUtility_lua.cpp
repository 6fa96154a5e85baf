/*
 * Binds GameUtility for the scripts under the class name "GameUtility". RegisterGameUtilityLua
 * adds the path, file, account, clock and launch-report functions and then calls RegisterGeometry,
 * which adds the ray casts and screen conversions under the same name. Functions are bound
 * directly where their signature allows it; small lambdas pick one overload, hold an argument for
 * the length of a call or turn a hit into two results. No state is kept here, so a call goes
 * straight through to GameUtility. Scripts can hold and make the launch report, but resetting,
 * observing and querying it are left to native callers.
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

// Makes the two results agree: true with a hit, or false with nothing. Moving from an optional
// does not change its has_value(), so the flag stays right.
std::tuple<bool, std::optional<RaycastHit>> HitResults(std::optional<RaycastHit> hit) {
  return {hit.has_value(), std::move(hit)};
}

// Screen geometry. The ray casts' out parameter `hitInfo` is their second result (nil for no hit):
// `local ok, hit = GameUtility.Raycast(ray, 100, 5)`.
void RegisterGeometry(lua::State& state) {
  // The class name must match the one in RegisterGameUtilityLua, so that scripts find both sets of
  // functions in one place. Raycast is bound twice, with one argument and with three.
  lua::Class<GameUtility>(state, "GameUtility")
      .Static("Raycast", [](const Ray& ray) { return HitResults(G::Raycast(ray)); })
      .Static("Raycast",
              [](const Ray& ray, double maxDistance, int luaLayerMask) {
                // The last argument is a layer number here too: a script that passes the mask 32
                // tests layer 0, because 32 mod 32 is 0.
                return HitResults(G::Raycast(ray, maxDistance, luaLayerMask));
              })
      .Static("WorldToScreenPoint", [](ViewCamera* cam, Vec3 p) { return G::WorldToScreenPoint(cam, p); })
      .Static("WorldToScreenPoint3D", [](ViewCamera* cam, Vec3 p) { return G::WorldToScreenPoint3D(cam, p); })
      .Static("ScreenToWorldPoint3D", [](ViewCamera* cam, Vec3 p) { return G::ScreenToWorldPoint3D(cam, p); })
      .Static("ScreenPointToRay", [](ViewCamera* cam, Vec3 p) { return G::ScreenPointToRay(cam, p); })
      .Static("ScreenPointToWorld",
              [](LayoutRect* rect, Vec2 p, ViewCamera* cam) { return G::ScreenPointToWorld(rect, p, cam); })
      .Static("RectangleContainsScreenPoint",
              [](LayoutRect* rect, Vec2 p, ViewCamera* cam) { return G::RectangleContainsScreenPoint(rect, p, cam); })
      .Static("ScreenPointToLocalPointInRectangle",
              [](ViewCamera* cam, LayoutRect* rect, Vec2 p) {
                // The camera comes first here and in SwitchToRectTransform, but last in
                // ScreenPointToWorld and RectangleContainsScreenPoint; scripts rely on each order.
                return G::ScreenPointToLocalPointInRectangle(cam, rect, p);
              })
      .Static("SwitchToRectTransform",
              [](ViewCamera* cam, LayoutRect* from, LayoutRect* to) { return G::SwitchToRectTransform(cam, from, to); })
      .Static("ResizeTextWidth", [](platform::TextWidget* text) { G::ResizeTextWidth(text); });
}

}  // namespace

// The names given as text are what scripts call, so renaming a C++ function leaves scripts working
// as long as its text stays the same.
void RegisterGameUtilityLua(lua::State& state) {
  lua::Class<GameUtility>(state, "GameUtility")
      .Constant("AssetsFolderName", std::string(G::AssetsFolderName))
      .Static("FormatToEnginePath", &G::FormatToEnginePath)
      .Static("FormatToSysFilePath", &G::FormatToSysFilePath)
      .Static("FullPathToAssetPath", &G::FullPathToAssetPath)
      .Static("GetFileExtension", &G::GetFileExtension)
      .Static("GetSpecifyFilesInFolder",
              [](std::string path, std::optional<std::vector<std::string>> extensions, bool exclude) {
                // A lambda is needed because the plain address of an overloaded function is
                // ambiguous. `path` is owned by the lambda, so the view made from it lasts through
                // the call. With {".png"}, `exclude` false lists the .png files and true lists all
                // the others.
                return G::GetSpecifyFilesInFolder(path, extensions, exclude);
              })
      .Static("GetSpecifyFilesInFolder", [](std::string path, std::string pattern) {
        // The wildcard overload, with a pattern such as "*.png" in place of the extension list and
        // no `exclude` flag.
        return G::GetSpecifyFilesInFolder(path, pattern);
      })
      .Static("GetAllFilesInFolder", &G::GetAllFilesInFolder)
      .Static("GetAllDirsInFolder", &G::GetAllDirsInFolder)
      .Static("CheckFileAndCreateDirWhenNeeded", &G::CheckFileAndCreateDirWhenNeeded)
      .Static("CheckDirAndCreateWhenNeeded", &G::CheckDirAndCreateWhenNeeded)
      .Static("DeleteDirectory", &G::DeleteDirectory)
      .Static("SafeWriteAllBytes", [](std::string file, std::vector<uint8_t> bytes) {
        // The vector turns into the span that SafeWriteAllBytes takes, and it outlives the call,
        // so the span stays valid while the file is written.
        return G::SafeWriteAllBytes(file, bytes);
      })
      .Static("SafeWriteAllLines", &G::SafeWriteAllLines)
      .Static("SafeWriteAllText", &G::SafeWriteAllText)
      .Static("SafeReadAllBytes", &G::SafeReadAllBytes)
      .Static("SafeReadAllLines", &G::SafeReadAllLines)
      .Static("SafeReadAllText", &G::SafeReadAllText)
      .Static("SafeClearDir", &G::SafeClearDir)
      .Static("SafeDeleteDir", &G::SafeDeleteDir)
      .Static("SafeDeleteFile", &G::SafeDeleteFile)
      .Static("SafeRenameFile", &G::SafeRenameFile)
      .Static("SafeCopyFile", &G::SafeCopyFile)
      // Device account, store review, device and clock. GetAccount raises the native side's
      // failure (or an empty answer) as a Lua error.
      .Static("GetAccount", &G::GetAccount)
      .Static("SaveAccount", [](const std::string& imei) { G::SaveAccount(imei); })
      .Static("DeleteAccount", &G::DeleteAccount)
      .Static("CanUseAppleLogin", &G::CanUseAppleLogin)
      .Static("GotoReview", &G::GotoReview)
      .Static("HoldLaunchReport", &G::HoldLaunchReport)
      .Static("ReportGameLaunched", &G::ReportGameLaunched)
      .Static("IsBangSreen", &G::IsBangSreen)
      .Static("IsDebugVersion", &G::IsDebugVersion)
      .Static("CurrentTimeMillis", &G::CurrentTimeMillis);
  // Without this call scripts would have the file and device functions but no ray casts or screen
  // conversions.
  RegisterGeometry(state);
}

}  // namespace quill
