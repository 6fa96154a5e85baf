// Every public operation of the exported classes built so far is reachable from Lua by its name:
// statics on the class table, members on the singleton instance or on an object of the class.
#include "luahost/LuaContent.h"
#include "luahost/LuaInteract.h"

namespace quill {
namespace {

using testing::LuaHostTest;

struct Exported {
  const char* reach;  // Lua expression giving the object or class table
  std::vector<const char*> members;
};

const Exported kExported[] = {
    {"AssetBundleManager.Instance",
     {"Initialize", "InitializeAssetsPathLua", "Cleanup", "SetAllAssetBundleResident", "GetManifest",
      "TestHotfix", "SetAssetBundleResident", "IsAssetBundleResident", "IsAssetBundleLoaded",
      "GetAssetBundleCache", "IsAssetLoaded", "GetAssetCache", "AddAssetCache", "ClearAssetsCache",
      "AddAssetbundleAssetsCache", "CheckWebRequesterExist", "GetAssetBundleAsyncCreater",
      "MapAssetPath", "GetModuleName", "GetAssetBundleName", "DownloadWebResourceAsync",
      "DownloadAssetFileAsync", "DownloadAssetBundleAsync", "RequestAssetFileAsync",
      "RequestAssetBundleAsync", "LoadAssetBundleAsync", "LoadAssetAsync", "UnloadUnusedAssetBundle",
      "UnloadAllUnusedResidentAssetBundles", "DownloadUrl", "IsProsessRunning", "Startup",
      "DestroySelf"}},
    {"AssetBundleUtility",
     {"GetPlatformName", "GetStreamingAssetsFilePath", "GetStreamingAssetsDataPath",
      "GetPersistentDataPath", "GetPersistentFilePath", "CheckPersistentFileExsits",
      "GetAssetBundleFileUrl", "AssetBundlePathToAssetBundleName", "PackagePathToAssetsPath",
      "IsPackagePath", "AssetsPathToPackagePath"}},
    {"AssetsPathMapping()",
     {"AddContent", "MapAssetPath", "GetAllAssetNames", "GetAssetBundleName", "GetModuleName",
      "GetAssetbundleName", "GetAssetName", "PATTREN"}},
    {"Manifest('Hall')",
     {"LoadFromAssetbundle", "SaveBytes", "SaveToDiskCahce", "GetAssetBundleHash",
      "GetAllAssetBundleNames", "GetAllAssetBundlesWithVariant", "GetAllDependencies",
      "GetDirectDependencies", "CompareTo", "AssetbundleName", "ModuleName", "Length",
      "assetName"}},
    {"ResourceWebRequester.Get()",
     {"Init", "Start", "Update", "IsDone", "Progress", "Dispose", "isDone", "progress", "Sequence",
      "noCache", "assetbundleName", "url"}},
    {"ResourceWebRequester", {"Get", "Recycle"}},
    {"LuaManager.Instance",
     {"InitLuaEnv", "OnInit", "LoadScript", "ReloadScript", "SafeDoString", "StartGame", "Restart",
      "StartHotfix", "StopHotfix", "Dispose", "HasGameStart", "luaFolderName",
      "commonMainScriptName", "gameMainScriptName"}},
    {"LuaManager", {"GetAssetBundleName", "CustomLoader"}},
    {"LoggerHelper.Instance", {"LogToMainThread", "Dispose"}},
    {"LoggerHelper.LOG_TYPE", {"LOG", "LOG_ERR"}},
    {"FileHandler.Instance", {"ReadAllText", "WriteAllText"}},
    {"GameUtility",
     {"AssetsFolderName", "FormatToEnginePath", "FormatToSysFilePath", "FullPathToAssetPath",
      "GetFileExtension", "GetSpecifyFilesInFolder", "GetAllFilesInFolder", "GetAllDirsInFolder",
      "CheckFileAndCreateDirWhenNeeded", "CheckDirAndCreateWhenNeeded", "DeleteDirectory",
      "SafeWriteAllBytes", "SafeWriteAllLines", "SafeWriteAllText", "SafeReadAllBytes",
      "SafeReadAllLines", "SafeReadAllText", "SafeClearDir", "SafeDeleteDir", "SafeDeleteFile",
      "SafeRenameFile", "SafeCopyFile"}},
    {"EngineObjectExtention", {"IsNull"}},
    {"URLSetting",
     {"START_UP_URL", "SERVER_RESOURCE_URL", "APP_DOWNLOAD_URL", "LOGIN_URL", "REPORT_ERROR_URL",
      "SERVER_LIST_URL", "NOTICE_URL"}},
    {"interact", {"SetUp", "OnEnable", "TearDown", "luaScriptName", "scriptEnv"}},
    {"UINetworkTip.Instance",
     {"Show", "HideTip", "Dispose", "IsShowing", "UIGameObject", "progress", "isDone"}},
    {"UINetworkTip", {"LastClickIndex"}},
    {"UIDownloadTip.Instance",
     {"Show", "HideTip", "Dispose", "IsShowing", "UIGameObject", "progress", "isDone",
      "DownloadGame"}},
    {"UIDownloadTip", {"LastClickIndex"}},
    {"BuildUtils", {"ManifestBundleName", "AppVersionFileName", "ResVersionFileName",
                    "ChannelNameFileName", "AssetBundlesSizeFileName", "CheckIsNewVersion"}},
    {"GameLaunch", {"launchPrefabPath", "networkTipPrefabPath", "downloadPrefabPath"}},
};

TEST_F(LuaHostTest, EveryExportedOperationIsReachableByName) {
  LuaManager& lua = LuaManager::Instance();
  // Fields that start absent read as nil: give them values first.
  lua.SafeDoString(R"(
    for _, f in ipairs({"SERVER_RESOURCE_URL", "APP_DOWNLOAD_URL", "LOGIN_URL", "REPORT_ERROR_URL",
                        "SERVER_LIST_URL", "NOTICE_URL"}) do URLSetting[f] = "x" end
  )");
  auto* interact = engine->GetScene().CreateObject("I")->AddComponent<LuaInteract>();
  lua.GetLuaEnv()->Globals().Set("interact", interact);
  for (const auto& cls : kExported) {
    for (const char* member : cls.members) {
      lua.SafeDoString(std::string("reached = (function() local o = ") + cls.reach +
                       " return o ~= nil and (o." + member + " ~= nil or " +
                       "(type(o) == 'userdata' and pcall(function() return o." + member +
                       " end))) end)()");
      EXPECT_EQ(Global<bool>("reached"), true) << cls.reach << "." << member;
    }
  }
  for (const auto& record : LoggerInspection::ErrorList()) ADD_FAILURE() << record;
}

TEST_F(LuaHostTest, ScriptsUseTheExportsEndToEnd) {
  LuaManager& lua = LuaManager::Instance();
  lua.SafeDoString(R"(
    name = AssetBundleUtility.AssetBundlePathToAssetBundleName("Hall/UI/Common/Icon.png")
    map = AssetsPathMapping()
    map:AddContent("hall/lua.assetbundle,Hall/Lua/A.lua.bytes\n", "Hall")
    found, bundle, asset, module = map:MapAssetPath("Hall/Lua/A.lua.bytes")
    missing = map:MapAssetPath("nope")
    nullOfNil = EngineObjectExtention.IsNull(nil)
    newer = BuildUtils.CheckIsNewVersion("1.9.9", "1.10.0")
    ext = GameUtility.GetFileExtension("a/B.PNG")
  )");
  EXPECT_EQ(Global<std::string>("name"), "hall/ui/common/icon_png.assetbundle");
  EXPECT_EQ(Global<bool>("found"), true);
  EXPECT_EQ(Global<std::string>("bundle"), "hall/lua.assetbundle");
  EXPECT_EQ(Global<std::string>("module"), "Hall");
  EXPECT_EQ(Global<bool>("missing"), false);
  EXPECT_EQ(Global<bool>("nullOfNil"), true);
  EXPECT_EQ(Global<bool>("newer"), true);
  EXPECT_EQ(Global<std::string>("ext"), ".png");
  EXPECT_TRUE(LoggerInspection::ErrorList().empty());
}

}  // namespace
}  // namespace quill
