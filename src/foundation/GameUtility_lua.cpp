#include "foundation/GameUtility.h"
#include "foundation/LuaExports.h"
#include "platform/lua/Lua.h"

namespace quill {

namespace lua = platform::lua;
using G = GameUtility;

void RegisterGameUtilityLua(lua::State& state) {
  lua::Class<GameUtility>(state, "GameUtility")
      .Constant("AssetsFolderName", std::string(G::AssetsFolderName))
      .Static("FormatToEnginePath", &G::FormatToEnginePath)
      .Static("FormatToSysFilePath", &G::FormatToSysFilePath)
      .Static("FullPathToAssetPath", &G::FullPathToAssetPath)
      .Static("GetFileExtension", &G::GetFileExtension)
      .Static("GetSpecifyFilesInFolder",
              [](std::string path, std::optional<std::vector<std::string>> extensions, bool exclude) {
                return G::GetSpecifyFilesInFolder(path, extensions, exclude);
              })
      .Static("GetSpecifyFilesInFolder", [](std::string path, std::string pattern) {
        return G::GetSpecifyFilesInFolder(path, pattern);
      })
      .Static("GetAllFilesInFolder", &G::GetAllFilesInFolder)
      .Static("GetAllDirsInFolder", &G::GetAllDirsInFolder)
      .Static("CheckFileAndCreateDirWhenNeeded", &G::CheckFileAndCreateDirWhenNeeded)
      .Static("CheckDirAndCreateWhenNeeded", &G::CheckDirAndCreateWhenNeeded)
      .Static("DeleteDirectory", &G::DeleteDirectory)
      .Static("SafeWriteAllBytes", [](std::string file, std::vector<uint8_t> bytes) {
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
      .Static("IsBangSreen", &G::IsBangSreen)
      .Static("IsDebugVersion", &G::IsDebugVersion)
      .Static("CurrentTimeMillis", &G::CurrentTimeMillis);
}

}  // namespace quill
