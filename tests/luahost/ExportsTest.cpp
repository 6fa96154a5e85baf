// Every member the shell exports is called once through Lua with valid arguments, and what it
// returns has the type the binding declares for it. The list of members comes from the binding's
// own records, so a member added without a case here fails the test, as does a case for a member
// that is gone.
#include <map>
#include <set>

#include "channel/ChannelManager.h"
#include "luahost/LuaContent.h"
#include "luahost/ShellExports.h"
#include "luahost/LuaInteract.h"
#include "assetbundles/LuaOwnership.h"
#include "platform/bundle/Texture.h"
#include "platform/web/WebRequest.h"
#include "platform/lua/Describe.h"
#include "startup/AssetbundleUpdater.h"
#include "startup/GameLaunch.h"

// Runs a table of small Lua chunks against the shell's exports and checks each result against the
// type text in the binding's own description. A separate Lua state supplies that description; the
// chunks run in the LuaManager's environment, which the fixture fills with globals and refills
// whenever a chunk has replaced it. Chunks share state through those globals, so the table's order
// matters: objects are made, used and then disposed of. The check runs both ways, from table to
// description and back. Three further tests look at actual values: a script using several exports,
// platform names, and a singleton replaced from Lua.
QUILL_LUA_OWNERSHIP(quill::platform::WebRequest, Shared);

namespace quill {
namespace {

using testing::LuaHostTest;
namespace lua = platform::lua;

// "Class.member" -> a chunk that calls (or reads) the member once and returns what it gave. The
// chunks run in table order; those that end an object's life come last for their class. Globals
// made by the fixture: interact (LuaInteract), launch (GameLaunch), updater (AssetbundleUpdater),
// texture (Texture), victim (a SceneObject to destroy), dir (a scratch folder path).
const std::vector<std::pair<std::string, std::string>> kCases = {
    // Scene and engine types.
    {"SceneObject.name", "local o = interact.gameObject; o.name = 'I'; return o.name"},
    {"SceneObject.activeSelf", "return interact.gameObject.activeSelf"},
    {"SceneObject.activeInHierarchy", "return interact.gameObject.activeInHierarchy"},
    {"SceneObject.SetActive", "return interact.gameObject:SetActive(true)"},
    {"SceneObject.parent", "return interact.gameObject.parent"},
    {"SceneObject.SetParent", "return victim:SetParent(interact.gameObject)"},
    {"SceneObject.Find", "return interact.gameObject:Find('Victim')"},
    {"SceneObject.path", "return victim.path"},
    {"SceneObject.FindByPath", "return SceneObject.FindByPath('I/Victim')"},
    {"SceneObject.DestroyAfter", "return SceneObject.DestroyAfter(victim, 5)"},
    {"SceneObject.Destroy", "return SceneObject.Destroy(victim)"},
    {"Component.gameObject", "return interact.gameObject"},
    {"Component.enabled", "interact.enabled = true; return interact.enabled"},
    {"Asset.name", "return textAsset.name"},
    {"TextAsset.text", "return textAsset.text"},
    {"TextAsset.bytes", "return textAsset.bytes"},
    {"Texture.width", "return texture.width"},
    {"Texture.height", "return texture.height"},
    {"AssetBundle.GetAllAssetNames", "return bundle:GetAllAssetNames()"},
    {"AssetBundle.Unload", "return bundle:Unload(false)"},
    {"RoutineHandle.IsDone", "return routine:IsDone()"},
    {"Application.isEditor", "return Application.isEditor"},
    {"Application.platform", "return Application.platform"},
    {"Time.frameCount", "return Time.frameCount"},
    {"Time.deltaTime", "return Time.deltaTime"},
    {"Time.time", "return Time.time"},
    {"Time.timeScale", "Time.timeScale = 1; return Time.timeScale"},
    // Content system.
    {"AssetBundleConfig.AssetsFolderName", "return AssetBundleConfig.AssetsFolderName"},
    {"AssetBundleConfig.AssetBundleSuffix", "return AssetBundleConfig.AssetBundleSuffix"},
    {"AssetBundleConfig.AssetsPathMapFileName", "return AssetBundleConfig.AssetsPathMapFileName"},
    {"AssetBundleConfig.CommonMapPattren", "return AssetBundleConfig.CommonMapPattren"},
    {"AssetBundleConfig.AssetsHallFolderName", "return AssetBundleConfig.AssetsHallFolderName"},
    {"AssetBundleConfig.AssetBundlesFolderName", "return AssetBundleConfig.AssetBundlesFolderName"},
    {"AssetBundleConfig.ChannelFolderName", "return AssetBundleConfig.ChannelFolderName"},
    {"AssetBundleConfig.VariantsMapFileName", "return AssetBundleConfig.VariantsMapFileName"},
    {"AssetBundleConfig.VariantMapParttren", "return AssetBundleConfig.VariantMapParttren"},
    {"AssetBundleUtility.GetPlatformName", "return AssetBundleUtility.GetPlatformName()"},
    {"AssetBundleUtility.GetStreamingAssetsFilePath",
     "return AssetBundleUtility.GetStreamingAssetsFilePath('Hall_AB/Hall_AB')"},
    {"AssetBundleUtility.GetStreamingAssetsDataPath",
     "return AssetBundleUtility.GetStreamingAssetsDataPath('Hall_AB/Hall_AB')"},
    {"AssetBundleUtility.GetPersistentDataPath",
     "return AssetBundleUtility.GetPersistentDataPath('Hall_AB/Hall_AB')"},
    {"AssetBundleUtility.GetPersistentFilePath",
     "return AssetBundleUtility.GetPersistentFilePath('Hall_AB/Hall_AB')"},
    {"AssetBundleUtility.CheckPersistentFileExsits",
     "return AssetBundleUtility.CheckPersistentFileExsits('Hall_AB/Hall_AB')"},
    {"AssetBundleUtility.GetAssetBundleFileUrl",
     "return AssetBundleUtility.GetAssetBundleFileUrl('Hall_AB/Hall_AB')"},
    {"AssetBundleUtility.AssetBundlePathToAssetBundleName",
     "return AssetBundleUtility.AssetBundlePathToAssetBundleName('Hall/UI/Icon.png')"},
    {"AssetBundleUtility.PackagePathToAssetsPath",
     "return AssetBundleUtility.PackagePathToAssetsPath('Hall/UI/Icon.png')"},
    {"AssetBundleUtility.IsPackagePath",
     "return AssetBundleUtility.IsPackagePath('Assets/AssetsPackage/Hall/UI/Icon.png')"},
    {"AssetBundleUtility.AssetsPathToPackagePath",
     "return AssetBundleUtility.AssetsPathToPackagePath('Assets/AssetsPackage/Hall/UI/Icon.png')"},
    {"AssetsPathMapping.New", "map = AssetsPathMapping(); return map"},
    {"AssetsPathMapping.PATTREN", "return AssetsPathMapping.PATTREN"},
    {"AssetsPathMapping.AddContent",
     "return map:AddContent('hall/lua.assetbundle,Hall/Lua/A.lua.bytes\\n', 'Hall')"},
    {"AssetsPathMapping.MapAssetPath", "return map:MapAssetPath('Hall/Lua/A.lua.bytes')"},
    {"AssetsPathMapping.GetAllAssetNames", "return map:GetAllAssetNames('hall/lua.assetbundle')"},
    {"AssetsPathMapping.GetAssetBundleName", "return map:GetAssetBundleName('Hall')"},
    {"AssetsPathMapping.GetModuleName", "return map:GetModuleName('hall/lua.assetbundle')"},
    {"AssetsPathMapping.GetAssetbundleName", "return map:GetAssetbundleName('Hall')"},
    {"AssetsPathMapping.GetAssetName", "return map:GetAssetName('Hall')"},
    {"Manifest.New", "return Manifest('Game1')"},
    {"Manifest.assetName", "return Manifest.assetName"},
    {"Manifest.AssetbundleName", "return manifest.AssetbundleName"},
    {"Manifest.ModuleName", "return manifest.ModuleName"},
    {"Manifest.Length", "return manifest.Length"},
    {"Manifest.assetbundleManifest", "return manifest.assetbundleManifest"},
    {"Manifest.LoadFromAssetbundle", "return Manifest('Hall'):LoadFromAssetbundle(nil)"},
    {"Manifest.SaveBytes", "return Manifest('Game1'):SaveBytes('bytes')"},
    {"Manifest.SaveToDiskCahce", "return Manifest('Game1'):SaveToDiskCahce()"},
    {"Manifest.GetAssetBundleHash", "return manifest:GetAssetBundleHash('hall/lua.assetbundle')"},
    {"Manifest.GetAllAssetBundleNames", "return manifest:GetAllAssetBundleNames()"},
    {"Manifest.GetAllAssetBundlesWithVariant", "return manifest:GetAllAssetBundlesWithVariant()"},
    {"Manifest.GetAllDependencies", "return manifest:GetAllDependencies('hall/lua.assetbundle')"},
    {"Manifest.GetDirectDependencies",
     "return manifest:GetDirectDependencies('hall/lua.assetbundle')"},
    {"Manifest.CompareTo", "return manifest:CompareTo(Manifest('Hall'))"},
    {"AssetBundleManifest.GetAllAssetBundles", "return bundleManifest:GetAllAssetBundles()"},
    {"AssetBundleManifest.GetAllAssetBundlesWithVariant",
     "return bundleManifest:GetAllAssetBundlesWithVariant()"},
    {"AssetBundleManifest.GetAssetBundleHash",
     "return bundleManifest:GetAssetBundleHash('hall/lua.assetbundle')"},
    {"AssetBundleManifest.GetDirectDependencies",
     "return bundleManifest:GetDirectDependencies('hall/lua.assetbundle')"},
    {"AssetBundleManifest.GetAllDependencies",
     "return bundleManifest:GetAllDependencies('hall/lua.assetbundle')"},
    {"ResourceWebRequester.Get", "req = ResourceWebRequester.Get(); return req"},
    {"ResourceWebRequester.Init",
     "req:Init('x', 'file:///nowhere'); return req:Init('x', 'file:///nowhere', true)"},
    {"ResourceWebRequester.Start", "return req:Start()"},
    {"ResourceWebRequester.Sequence", "return req.Sequence"},
    {"ResourceWebRequester.noCache", "return req.noCache"},
    {"ResourceWebRequester.assetbundleName", "return req.assetbundleName"},
    {"ResourceWebRequester.url", "return req.url"},
    {"ResourceWebRequester.bytes", "return req.bytes"},
    {"ResourceWebRequester.text", "return req.text"},
    {"ResourceWebRequester.assetbundle", "return req.assetbundle"},
    {"ResourceWebRequester.texture", "return req.texture"},
    {"ResourceWebRequester.error", "return req.error"},
    {"ResourceAsyncOperation.Update", "return req:Update()"},
    {"ResourceAsyncOperation.IsDone", "return req:IsDone()"},
    {"ResourceAsyncOperation.Progress", "return req:Progress()"},
    {"ResourceAsyncOperation.MoveNext", "return req:MoveNext()"},
    {"ResourceAsyncOperation.isDone", "return req.isDone"},
    {"ResourceAsyncOperation.progress", "return req.progress"},
    {"ResourceAsyncOperation.Dispose", "return req:Dispose()"},
    {"ResourceWebRequester.Recycle", "return ResourceWebRequester.Recycle(ResourceWebRequester.Get())"},
    {"AssetBundleAsyncLoader.Get", "bundleLoader = AssetBundleAsyncLoader.Get(); return bundleLoader"},
    {"AssetBundleAsyncLoader.Init",
     "bundleLoader:Init('hall/lua.assetbundle'); return bundleLoader:Init('hall/lua.assetbundle', {})"},
    {"AssetBundleAsyncLoader.Sequence", "return bundleLoader.Sequence"},
    {"BaseAssetBundleAsyncLoader.assetbundleName",
     "bundleLoader.assetbundleName = 'hall/lua.assetbundle'; return bundleLoader.assetbundleName"},
    {"BaseAssetBundleAsyncLoader.assetbundle", "return bundleLoader.assetbundle"},
    {"AssetAsyncLoader.Get", "assetLoader = AssetAsyncLoader.Get(); return assetLoader"},
    {"AssetAsyncLoader.Init",
     "assetLoader:Init('Hall/Lua/GameMain.lua.bytes', bundleLoader)"
     " return assetLoader:Init('Hall/Lua/GameMain.lua.bytes', textAsset)"},
    {"AssetAsyncLoader.Sequence", "return assetLoader.Sequence"},
    {"AssetAsyncLoader.AssetName", "return assetLoader.AssetName"},
    {"BaseAssetAsyncLoader.asset", "local a = assetLoader.asset; assetLoader:Dispose(); return a"},
    {"AssetBundleManager.Instance", "return AssetBundleManager.Instance"},
    {"AssetBundleManager.Startup", "return abm:Startup()"},
    {"AssetBundleManager.MAX_ASSETBUNDLE_CREATE_NUM",
     "return AssetBundleManager.MAX_ASSETBUNDLE_CREATE_NUM"},
    {"AssetBundleManager.InitializeAssetsPathLua",
     "return abm:InitializeAssetsPathLua('Game1', false, function() end)"},
    {"AssetBundleManager.SetAllAssetBundleResident", "return abm:SetAllAssetBundleResident('Hall')"},
    {"AssetBundleManager.GetManifest", "return abm:GetManifest('Hall')"},
    {"AssetBundleManager.TestHotfix", "return abm:TestHotfix()"},
    {"AssetBundleManager.SetAssetBundleResident",
     "return abm:SetAssetBundleResident('hall/lua.assetbundle', true)"},
    {"AssetBundleManager.IsAssetBundleResident",
     "return abm:IsAssetBundleResident('hall/lua.assetbundle')"},
    {"AssetBundleManager.IsAssetBundleLoaded", "return abm:IsAssetBundleLoaded('hall/lua.assetbundle')"},
    {"AssetBundleManager.GetAssetBundleCache", "return abm:GetAssetBundleCache('hall/lua.assetbundle')"},
    {"AssetBundleManager.IsAssetLoaded", "return abm:IsAssetLoaded('Hall/Lua/GameMain.lua.bytes')"},
    {"AssetBundleManager.GetAssetCache", "return abm:GetAssetCache('Hall/Lua/GameMain.lua.bytes')"},
    {"AssetBundleManager.AddAssetCache", "return abm:AddAssetCache('Hall/Extra.bytes', textAsset)"},
    {"AssetBundleManager.AddAssetbundleAssetsCache",
     "abm:AddAssetbundleAssetsCache('hall/lua.assetbundle')"
     " return abm:AddAssetbundleAssetsCache('hall/lua.assetbundle', '.bytes')"},
    {"AssetBundleManager.CheckWebRequesterExist",
     "return abm:CheckWebRequesterExist('hall/lua.assetbundle')"},
    {"AssetBundleManager.GetAssetBundleAsyncCreater",
     "return abm:GetAssetBundleAsyncCreater('hall/lua.assetbundle')"},
    {"AssetBundleManager.MapAssetPath", "return abm:MapAssetPath('Hall/Lua/GameMain.lua.bytes')"},
    {"AssetBundleManager.GetModuleName", "return abm:GetModuleName('hall/lua.assetbundle')"},
    {"AssetBundleManager.GetAssetBundleName", "return abm:GetAssetBundleName('Hall')"},
    {"AssetBundleManager.DownloadWebResourceAsync",
     "return abm:DownloadWebResourceAsync('file:///nowhere')"},
    {"AssetBundleManager.DownloadAssetFileAsync", "return abm:DownloadAssetFileAsync('Hall_AB/x')"},
    {"AssetBundleManager.DownloadAssetBundleAsync",
     "return abm:DownloadAssetBundleAsync('Hall_AB/hall/lua.assetbundle')"},
    {"AssetBundleManager.RequestAssetFileAsync",
     "abm:RequestAssetFileAsync('Hall_AB/x'); return abm:RequestAssetFileAsync('Hall_AB/x', true)"},
    {"AssetBundleManager.RequestAssetBundleAsync",
     "return abm:RequestAssetBundleAsync('Hall_AB/hall/lua.assetbundle')"},
    {"AssetBundleManager.LoadAssetBundleAsync", "return abm:LoadAssetBundleAsync('hall/lua.assetbundle')"},
    {"AssetBundleManager.LoadAssetAsync",
     "abm:LoadAssetAsync('Hall/Lua/GameMain.lua.bytes', {}); abm:LoadAssetAsync('Hall/Lua/GameMain.lua.bytes', 'TextAsset')"
     " return abm:LoadAssetAsync('Hall/Lua/GameMain.lua.bytes')"},
    {"AssetBundleManager.UnloadUnusedAssetBundle",
     "abm:UnloadUnusedAssetBundle('game1/none.assetbundle')"
     " return abm:UnloadUnusedAssetBundle('game1/none.assetbundle', false, false)"},
    {"AssetBundleManager.UnloadAllUnusedResidentAssetBundles",
     "abm:UnloadAllUnusedResidentAssetBundles(); return abm:UnloadAllUnusedResidentAssetBundles(false, false)"},
    {"AssetBundleManager.GetReferenceCount", "return abm:GetReferenceCount('hall/lua.assetbundle')"},
    {"AssetBundleManager.DownloadUrl", "return abm.DownloadUrl"},
    {"AssetBundleManager.IsProsessRunning", "return abm.IsProsessRunning"},
    {"AssetBundleManager.Initialize", "return abm:Initialize()"},
    {"AssetBundleManager.Cleanup", "return abm:Cleanup()"},
    {"AssetBundleManager.ClearAssetsCache", "return abm:ClearAssetsCache()"},
    {"AssetBundleManager.MAX_DOWNLOAD_NUM", "return AssetBundleManager.MAX_DOWNLOAD_NUM"},
    {"AssetBundleManager.ParseSubgameResVersion",
     "abm:ParseSubgameResVersion('{\"games\": [{\"name\": \"Dice\", \"res_version\": \"1.0.0\"}]}')"
     " return abm:ParseSubgameResVersion({games = {{name = 'Poker', res_version = '1.0.1'}}})"},
    {"AssetBundleManager.subgameServerResVersion", "return abm.subgameServerResVersion"},
    {"AssetBundleManager.GetSubgameStatus", "return abm:GetSubgameStatus('Poker', function(status) end)"},
    {"AssetBundleManager.DownloadSubgame", "return abm:DownloadSubgame('../Poker', function(p, what) end)"},
    {"AssetBundleManager.DownloadPrefix", "return abm:DownloadPrefix()"},
    {"AssetBundleManager.GetSubgameStatusInner", "return abm:GetSubgameStatusInner('Poker')"},
    {"AssetBundleManager.DownloadSubgameInner", "return abm:DownloadSubgameInner()"},
    {"AssetBundleManager.needDownloadList", "return abm.needDownloadList"},
    {"AssetBundleManager.waitingSubgames", "return abm.waitingSubgames"},
    {"AssetBundleManager.downloadingRequest", "return abm.downloadingRequest"},
    {"AssetBundleManager.hostManifest", "return abm.hostManifest"},
    {"AssetBundleManager.curDownloadModuleName", "return abm.curDownloadModuleName"},
    {"AssetBundleManager.isDownloading", "return abm.isDownloading"},
    {"AssetBundleManager.isProcessingSubgame", "return abm.isProcessingSubgame"},
    {"AssetBundleManager.hasError", "return abm.hasError"},
    {"AssetBundleManager.totalDownloadCount", "return abm.totalDownloadCount"},
    {"AssetBundleManager.finishedDownloadCount", "return abm.finishedDownloadCount"},
    {"AssetBundleManager.Dispose", "return abm:Dispose()"},
    {"AssetBundleManager.DestroySelf", "return abm:DestroySelf()"},
    // Lua host.
    {"LuaInteract.luaScriptName", "interact.luaScriptName = ''; return interact.luaScriptName"},
    {"LuaInteract.scriptEnv", "return interact.scriptEnv"},
    {"LuaInteract.SetUp", "return interact:SetUp()"},
    {"LuaInteract.OnEnable", "return interact:OnEnable()"},
    {"LuaInteract.TearDown", "return interact:TearDown()"},
    {"LuaEnv.Global", "return LuaManager.Instance:GetLuaEnv().Global"},
    {"LuaEnv.DoString", "return LuaManager.Instance:GetLuaEnv():DoString('x = 1', 'c')"},
    {"LuaEnv.FullGc", "return LuaManager.Instance:GetLuaEnv():FullGc()"},
    {"LuaEnv.Memory", "return LuaManager.Instance:GetLuaEnv().Memory"},
    {"LuaManager.Instance", "return LuaManager.Instance"},
    {"LuaManager.Startup", "return LuaManager.Instance:Startup()"},
    {"LuaManager.luaFolderName", "return LuaManager.luaFolderName"},
    {"LuaManager.luaScriptsFolder", "return LuaManager.luaScriptsFolder"},
    {"LuaManager.commonMainScriptName", "return LuaManager.commonMainScriptName"},
    {"LuaManager.gameMainScriptName", "return LuaManager.gameMainScriptName"},
    {"LuaManager.HasGameStart", "return LuaManager.Instance.HasGameStart"},
    {"LuaManager.GetLuaEnv", "return LuaManager.Instance:GetLuaEnv()"},
    {"LuaManager.GetAssetBundleName",
     "LuaManager.GetAssetBundleName('Hall'); return LuaManager.Instance:GetAssetBundleName('Hall')"},
    {"LuaManager.LoadScript", "return LuaManager.Instance:LoadScript('Hall.Common.Main')"},
    {"LuaManager.ReloadScript", "return LuaManager.Instance:ReloadScript('Hall.Common.Main')"},
    {"LuaManager.SafeDoString", "return LuaManager.Instance:SafeDoString('y = 2')"},
    {"LuaManager.StartHotfix",
     "LuaManager.Instance:StartHotfix(); return LuaManager.Instance:StartHotfix(true)"},
    {"LuaManager.StopHotfix", "return LuaManager.Instance:StopHotfix()"},
    {"LuaManager.CustomLoader", "return LuaManager.CustomLoader('Hall.GameMain')"},
    {"LuaManager.OnInit", "return LuaManager.Instance:OnInit()"},
    {"LuaManager.StartGame", "return LuaManager.Instance:StartGame()"},
    // These replace or end the environment the chunk runs in; the next case gets a fresh one.
    {"LuaManager.Restart", "return LuaManager.Instance:Restart()"},
    {"LuaManager.InitLuaEnv", "return LuaManager.Instance:InitLuaEnv()"},
    {"LuaManager.Dispose", "return LuaManager.Instance:Dispose()"},
    {"LuaManager.DestroySelf", "return LuaManager.Instance:DestroySelf()"},
    // Launch and dialogs.
    {"BuildUtils.ManifestBundleName", "return BuildUtils.ManifestBundleName"},
    {"BuildUtils.ChannelNameFileName", "return BuildUtils.ChannelNameFileName"},
    {"BuildUtils.AppVersionFileName", "return BuildUtils.AppVersionFileName"},
    {"BuildUtils.ResVersionFileName", "return BuildUtils.ResVersionFileName"},
    {"BuildUtils.NoticeVersionFileName", "return BuildUtils.NoticeVersionFileName"},
    {"BuildUtils.AssetBundlesSizeFileName", "return BuildUtils.AssetBundlesSizeFileName"},
    {"BuildUtils.UpdateNoticeFileName", "return BuildUtils.UpdateNoticeFileName"},
    {"BuildUtils.CheckIsNewVersion", "return BuildUtils.CheckIsNewVersion('1.9.9', '1.10.0')"},
    {"GameLaunch.launchPrefabPath", "return GameLaunch.launchPrefabPath"},
    {"GameLaunch.networkTipPrefabPath", "return GameLaunch.networkTipPrefabPath"},
    {"GameLaunch.downloadPrefabPath", "return GameLaunch.downloadPrefabPath"},
    {"GameLaunch.updater", "return launch.updater"},
    {"AssetbundleUpdater.clientAppVersion",
     "updater.clientAppVersion = '1.0.0'; return updater.clientAppVersion"},
    {"AssetbundleUpdater.serverAppVersion",
     "updater.serverAppVersion = '1.0.0'; return updater.serverAppVersion"},
    {"AssetbundleUpdater.clientResVersion",
     "updater.clientResVersion = '1.0.0'; return updater.clientResVersion"},
    {"AssetbundleUpdater.clientResVersionOld",
     "updater.clientResVersionOld = '1.0.0'; return updater.clientResVersionOld"},
    {"AssetbundleUpdater.serverResVersion",
     "updater.serverResVersion = '1.0.0'; return updater.serverResVersion"},
    {"AssetbundleUpdater.needDownloadGame",
     "updater.needDownloadGame = false; return updater.needDownloadGame"},
    {"AssetbundleUpdater.needUpdateGame", "updater.needUpdateGame = false; return updater.needUpdateGame"},
    {"AssetbundleUpdater.downloadSize", "updater.downloadSize = 0; return updater.downloadSize"},
    {"AssetbundleUpdater.totalDownloadCount",
     "updater.totalDownloadCount = 0; return updater.totalDownloadCount"},
    {"AssetbundleUpdater.finishedDownloadCount",
     "updater.finishedDownloadCount = 0; return updater.finishedDownloadCount"},
    {"AssetbundleUpdater.isDownloading", "return updater.isDownloading"},
    {"AssetbundleUpdater.DownloadPrefix", "return updater:DownloadPrefix()"},
    {"AssetbundleUpdater.TestHotfix", "return updater:TestHotfix()"},
    {"AssetbundleUpdater.StartCheckUpdate", "return updater:StartCheckUpdate()"},
    {"URLSetting.START_UP_URL", "return URLSetting.START_UP_URL"},
    {"URLSetting.SERVER_RESOURCE_URL", "URLSetting.SERVER_RESOURCE_URL = 'x'; return URLSetting.SERVER_RESOURCE_URL"},
    {"URLSetting.APP_DOWNLOAD_URL", "URLSetting.APP_DOWNLOAD_URL = 'x'; return URLSetting.APP_DOWNLOAD_URL"},
    {"URLSetting.LOGIN_URL", "URLSetting.LOGIN_URL = 'x'; return URLSetting.LOGIN_URL"},
    {"URLSetting.REPORT_ERROR_URL", "URLSetting.REPORT_ERROR_URL = 'x'; return URLSetting.REPORT_ERROR_URL"},
    {"URLSetting.SERVER_LIST_URL", "URLSetting.SERVER_LIST_URL = 'x'; return URLSetting.SERVER_LIST_URL"},
    {"URLSetting.NOTICE_URL", "URLSetting.NOTICE_URL = 'x'; return URLSetting.NOTICE_URL"},
    {"UINetworkTip.Instance", "return UINetworkTip.Instance"},
    {"UINetworkTip.Startup", "return UINetworkTip.Instance:Startup()"},
    {"UINetworkTip.UIGameObject",
     "UINetworkTip.Instance.UIGameObject = nil; return UINetworkTip.Instance.UIGameObject"},
    {"UINetworkTip.IsShowing", "return UINetworkTip.Instance.IsShowing"},
    {"UINetworkTip.LastClickIndex", "return UINetworkTip.LastClickIndex"},
    {"UINetworkTip.isDone", "return UINetworkTip.Instance.isDone"},
    {"UINetworkTip.progress", "return UINetworkTip.Instance.progress"},
    {"UINetworkTip.Show",
     "UINetworkTip.Instance:Show(); return UINetworkTip.Instance:Show(function() end)"},
    {"UINetworkTip.HideTip", "return UINetworkTip.Instance:HideTip()"},
    {"UINetworkTip.Dispose", "return UINetworkTip.Instance:Dispose()"},
    {"UINetworkTip.DestroySelf", "return UINetworkTip.Instance:DestroySelf()"},
    {"UIDownloadTip.Instance", "return UIDownloadTip.Instance"},
    {"UIDownloadTip.Startup", "return UIDownloadTip.Instance:Startup()"},
    {"UIDownloadTip.UIGameObject",
     "UIDownloadTip.Instance.UIGameObject = nil; return UIDownloadTip.Instance.UIGameObject"},
    {"UIDownloadTip.IsShowing", "return UIDownloadTip.Instance.IsShowing"},
    {"UIDownloadTip.LastClickIndex", "return UIDownloadTip.LastClickIndex"},
    {"UIDownloadTip.isDone", "return UIDownloadTip.Instance.isDone"},
    {"UIDownloadTip.progress", "return UIDownloadTip.Instance.progress"},
    {"UIDownloadTip.Show", "return UIDownloadTip.Instance:Show(1024)"},
    {"UIDownloadTip.DownloadGame", "return UIDownloadTip.Instance:DownloadGame()"},
    {"UIDownloadTip.HideTip", "return UIDownloadTip.Instance:HideTip()"},
    {"UIDownloadTip.Dispose", "return UIDownloadTip.Instance:Dispose()"},
    {"UIDownloadTip.DestroySelf", "return UIDownloadTip.Instance:DestroySelf()"},
    // Foundation.
    {"LoggerHelper.Instance", "return LoggerHelper.Instance"},
    {"LoggerHelper.Startup", "return LoggerHelper.Instance:Startup()"},
    {"LoggerHelper.LogToMainThread",
     "return LoggerHelper.Instance:LogToMainThread(LoggerHelper.LOG_TYPE.LOG, 'hello')"},
    {"LoggerHelper.Dispose", "return LoggerHelper.Instance:Dispose()"},
    {"LoggerHelper.DestroySelf", "return LoggerHelper.Instance:DestroySelf()"},
    {"FileHandler.Instance", "return FileHandler.Instance"},
    {"FileHandler.Startup", "return FileHandler.Instance:Startup()"},
    {"FileHandler.WriteAllText", "return FileHandler.Instance:WriteAllText(dir .. '/f.txt', 'text')"},
    {"FileHandler.ReadAllText", "return FileHandler.Instance:ReadAllText(dir .. '/f.txt')"},
    {"FileHandler.Dispose", "return FileHandler.Instance:Dispose()"},
    {"FileHandler.DestroySelf", "return FileHandler.Instance:DestroySelf()"},
    {"EngineObjectExtention.IsNull", "return EngineObjectExtention.IsNull(interact)"},
    {"HttpInfo.New", "info = HttpInfo(); return info"},
    {"HttpInfo.url", "info.url = 'http://127.0.0.1:9/x'; return info.url"},
    {"HttpInfo.type", "info.type = HTTP_TYPE.POST; return info.type"},
    {"HttpInfo.formData", "info.formData = {a = 'b'}; return info.formData"},
    {"HttpInfo.byteData", "info.byteData = 'body'; return info.byteData"},
    {"HttpInfo.timeOut", "info.timeOut = 1; return info.timeOut"},
    {"HttpInfo.callbackDel", "info.callbackDel = function() end; return info.callbackDel"},
    {"SimpleHttp.newInstance", "return SimpleHttp.newInstance"},
    {"SimpleHttp.StartHttp", "return SimpleHttp.newInstance:StartHttp(info)"},
    {"SimpleHttp.HttpGet",
     "SimpleHttp.HttpGet('http://127.0.0.1:9/g', {}, '', function() end)"
     " return SimpleHttp.HttpGet('http://127.0.0.1:9/g', nil, nil, function() end, 1)"},
    {"SimpleHttp.HttpPost",
     "SimpleHttp.HttpPost('http://127.0.0.1:9/p', 'b', function() end)"
     " return SimpleHttp.HttpPost('http://127.0.0.1:9/p', 'b', function() end, 1)"},
    {"SimpleHttp.HttpPostLua",
     "SimpleHttp.HttpPostLua('http://127.0.0.1:9/p', '{}', function() end)"
     " return SimpleHttp.HttpPostLua('http://127.0.0.1:9/p', '{}', function() end, 1)"},
    {"WebRequest.url", "return webRequest.url"},
    {"WebRequest.isDone", "return webRequest.isDone"},
    {"WebRequest.progress", "return webRequest.progress"},
    {"WebRequest.error", "return webRequest.error"},
    {"WebRequest.responseCode", "return webRequest.responseCode"},
    {"WebRequest.text", "return webRequest.text"},
    {"WebRequest.bytes", "return webRequest.bytes"},
    {"WebRequest.responseHeaders", "return webRequest.responseHeaders"},
    {"WebRequest.GetResponseHeader", "return webRequest:GetResponseHeader('Content-Type')"},
    {"AsyncImageDownload.Instance", "return AsyncImageDownload.Instance"},
    {"AsyncImageDownload.Startup", "return AsyncImageDownload.Instance:Startup()"},
    {"AsyncImageDownload.path", "return AsyncImageDownload.Instance.path"},
    {"AsyncImageDownload.SetAsyncImage",
     "return AsyncImageDownload.Instance:SetAsyncImage('http://127.0.0.1:9/i.png', nil, function() end)"},
    {"AsyncImageDownload.Dispose", "return AsyncImageDownload.Instance:Dispose()"},
    {"AsyncImageDownload.DestroySelf", "return AsyncImageDownload.Instance:DestroySelf()"},
    {"GameUtility.AssetsFolderName", "return GameUtility.AssetsFolderName"},
    {"GameUtility.FormatToEnginePath", "return GameUtility.FormatToEnginePath('a\\\\b')"},
    {"GameUtility.FormatToSysFilePath", "return GameUtility.FormatToSysFilePath('a/b')"},
    {"GameUtility.FullPathToAssetPath", "return GameUtility.FullPathToAssetPath('/x/Assets/y.png')"},
    {"GameUtility.GetFileExtension", "return GameUtility.GetFileExtension('a/B.PNG')"},
    {"GameUtility.CheckDirAndCreateWhenNeeded",
     "return GameUtility.CheckDirAndCreateWhenNeeded(dir .. '/d')"},
    {"GameUtility.CheckFileAndCreateDirWhenNeeded",
     "return GameUtility.CheckFileAndCreateDirWhenNeeded(dir .. '/e/f.txt')"},
    {"GameUtility.SafeWriteAllBytes", "return GameUtility.SafeWriteAllBytes(dir .. '/b.bin', 'ab')"},
    {"GameUtility.SafeWriteAllLines",
     "return GameUtility.SafeWriteAllLines(dir .. '/l.txt', {'a', 'b'})"},
    {"GameUtility.SafeWriteAllText", "return GameUtility.SafeWriteAllText(dir .. '/t.txt', 'hi')"},
    {"GameUtility.SafeReadAllBytes", "return GameUtility.SafeReadAllBytes(dir .. '/b.bin')"},
    {"GameUtility.SafeReadAllLines", "return GameUtility.SafeReadAllLines(dir .. '/l.txt')"},
    {"GameUtility.SafeReadAllText", "return GameUtility.SafeReadAllText(dir .. '/t.txt')"},
    {"GameUtility.GetSpecifyFilesInFolder",
     "GameUtility.GetSpecifyFilesInFolder(dir, '.txt')"
     " return GameUtility.GetSpecifyFilesInFolder(dir, {'.txt'}, false)"},
    {"GameUtility.GetAllFilesInFolder", "return GameUtility.GetAllFilesInFolder(dir)"},
    {"GameUtility.GetAllDirsInFolder", "return GameUtility.GetAllDirsInFolder(dir)"},
    {"GameUtility.SafeRenameFile",
     "return GameUtility.SafeRenameFile(dir .. '/t.txt', dir .. '/u.txt')"},
    {"GameUtility.SafeCopyFile", "return GameUtility.SafeCopyFile(dir .. '/u.txt', dir .. '/v.txt')"},
    {"GameUtility.SafeDeleteFile", "return GameUtility.SafeDeleteFile(dir .. '/v.txt')"},
    {"GameUtility.SafeClearDir", "return GameUtility.SafeClearDir(dir .. '/e')"},
    {"GameUtility.SafeDeleteDir", "return GameUtility.SafeDeleteDir(dir .. '/e')"},
    {"GameUtility.DeleteDirectory", "return GameUtility.DeleteDirectory(dir .. '/d')"},
    {"GameUtility.SaveAccount", "return GameUtility.SaveAccount('player')"},
    {"GameUtility.GetAccount", "return GameUtility.GetAccount()"},
    {"GameUtility.DeleteAccount", "return GameUtility.DeleteAccount()"},
    {"GameUtility.CanUseAppleLogin", "return GameUtility.CanUseAppleLogin()"},
    {"GameUtility.GotoReview", "return GameUtility.GotoReview()"},
    {"GameUtility.HoldLaunchReport", "return GameUtility.HoldLaunchReport()"},
    {"GameUtility.ReportGameLaunched", "return GameUtility.ReportGameLaunched()"},
    {"GameUtility.IsBangSreen", "return GameUtility.IsBangSreen()"},
    {"GameUtility.IsDebugVersion", "return GameUtility.IsDebugVersion()"},
    {"GameUtility.CurrentTimeMillis", "return GameUtility.CurrentTimeMillis()"},
    // Channels.
    {"GameChannel.ChannelManager.Instance", "return GameChannel.ChannelManager.Instance"},
    {"GameChannel.ChannelManager.Startup", "return cm:Startup()"},
    {"GameChannel.ChannelManager.Init", "return cm:Init('Test')"},
    {"GameChannel.ChannelManager.channelName", "return cm.channelName"},
    {"GameChannel.ChannelManager.noticeVersion", "cm.noticeVersion = '1'; return cm.noticeVersion"},
    {"GameChannel.ChannelManager.resVersion", "cm.resVersion = '1.0.0'; return cm.resVersion"},
    {"GameChannel.ChannelManager.appVersion", "cm.appVersion = '1.0.0'; return cm.appVersion"},
    {"GameChannel.ChannelManager.svnVersion", "cm.svnVersion = '1'; return cm.svnVersion"},
    {"GameChannel.ChannelManager.CreateChannel",
     "channel = cm:CreateChannel('Test'); return channel"},
    {"GameChannel.BaseChannel.GetCompanyName", "return channel:GetCompanyName()"},
    {"GameChannel.BaseChannel.GetBundleID", "return channel:GetBundleID()"},
    {"GameChannel.BaseChannel.GetPlatform", "return channel:GetPlatform()"},
    {"GameChannel.BaseChannel.GetProductName", "return channel:GetProductName()"},
    {"GameChannel.BaseChannel.IsInternalChannel", "return channel:IsInternalChannel()"},
    {"GameChannel.BaseChannel.IsGooglePlay", "return channel:IsGooglePlay()"},
    {"GameChannel.ChannelManager.IsInternalVersion", "return cm:IsInternalVersion()"},
    {"GameChannel.ChannelManager.GetProductName", "return cm:GetProductName()"},
    {"GameChannel.ChannelManager.GetBundleID", "return cm:GetBundleID()"},
    {"GameChannel.ChannelManager.GetPlatform", "return cm:GetPlatform()"},
    {"GameChannel.ChannelManager.IsGooglePlay", "return cm:IsGooglePlay()"},
    {"GameChannel.ChannelManager.InitSDK", "return cm:InitSDK(function() end)"},
    {"GameChannel.ChannelManager.OnInitSDKCompleted", "return cm:OnInitSDKCompleted('')"},
    {"GameChannel.ChannelManager.StartDownloadGame",
     "return cm:StartDownloadGame('http://127.0.0.1:9/a.apk', function() end, function() end,"
     " function() end, 'a.apk')"},
    {"GameChannel.ChannelManager.OnDownloadGameProgressValueChange",
     "return cm:OnDownloadGameProgressValueChange(50)"},
    {"GameChannel.ChannelManager.OnDownloadGameFinished", "return cm:OnDownloadGameFinished(false)"},
    {"GameChannel.ChannelManager.InstallGame",
     "return cm:InstallGame(function() end, function() end)"},
    {"GameChannel.ChannelManager.OnInstallGameFinished", "return cm:OnInstallGameFinished(false)"},
    {"GameChannel.ChannelManager.Login", "return cm:Login('facebook', function() end)"},
    {"GameChannel.ChannelManager.OnLogin", "return cm:OnLogin('cancel', nil)"},
    {"GameChannel.ChannelManager.LoginOut", "return cm:LoginOut()"},
    {"GameChannel.ChannelManager.OnLoginOut", "return cm:OnLoginOut('')"},
    {"GameChannel.ChannelManager.Dispose", "return cm:Dispose()"},
    // Services.
    {"AdHandler.Instance", "return AdHandler.Instance"},
    {"AdHandler.Startup", "return AdHandler.Instance:Startup()"},
    {"AdHandler.HasRewardedAd", "return AdHandler.Instance:HasRewardedAd()"},
    {"AdHandler.HasInterstitialAd", "return AdHandler.Instance:HasInterstitialAd()"},
    {"AdHandler.ShowRewardedAd", "return AdHandler.Instance:ShowRewardedAd(function() end)"},
    {"AdHandler.ShowInterstitialAd", "return AdHandler.Instance:ShowInterstitialAd(function() end)"},
    {"AdHandler.Dispose", "return AdHandler.Instance:Dispose()"},
    {"AdHandler.DestroySelf", "return AdHandler.Instance:DestroySelf()"},
    {"AttributionHandler.Instance", "return AttributionHandler.Instance"},
    {"AttributionHandler.Startup", "return AttributionHandler.Instance:Startup()"},
    {"AttributionHandler.IsEnabled", "return AttributionHandler.Instance:IsEnabled()"},
    {"AttributionHandler.LogEvent", "return AttributionHandler.Instance:LogEvent('tok', {a = 1})"},
    {"AttributionHandler.AddAnalyticsCallback",
     "return AttributionHandler.Instance:AddAnalyticsCallback('id')"},
    {"AttributionHandler.Dispose", "return AttributionHandler.Instance:Dispose()"},
    {"AttributionHandler.DestroySelf", "return AttributionHandler.Instance:DestroySelf()"},
    {"AnalyticsHandler.Instance", "return AnalyticsHandler.Instance"},
    {"AnalyticsHandler.Startup", "return AnalyticsHandler.Instance:Startup()"},
    {"AnalyticsHandler.IsEnabled", "return AnalyticsHandler.Instance:IsEnabled()"},
    {"AnalyticsHandler.GetDateTime", "return AnalyticsHandler.Instance:GetDateTime()"},
    {"AnalyticsHandler.GetDistinctId", "return AnalyticsHandler.Instance:GetDistinctId()"},
    {"AnalyticsHandler.GetDeviceId", "return AnalyticsHandler.Instance:GetDeviceId()"},
    {"AnalyticsHandler.Login", "return AnalyticsHandler.Instance:Login('player')"},
    {"AnalyticsHandler.LogEventCS", "return AnalyticsHandler.Instance:LogEventCS('e', {a = 1})"},
    {"AnalyticsHandler.LogEvent", "return AnalyticsHandler.Instance:LogEvent('e', {a = 1})"},
    {"AnalyticsHandler.UserSet", "return AnalyticsHandler.Instance:UserSet({a = 1})"},
    {"AnalyticsHandler.UserUnset", "return AnalyticsHandler.Instance:UserUnset({a = 1})"},
    {"AnalyticsHandler.UserSetOnce", "return AnalyticsHandler.Instance:UserSetOnce({a = 1})"},
    {"AnalyticsHandler.UserAdd", "return AnalyticsHandler.Instance:UserAdd({a = 1})"},
    {"AnalyticsHandler.UserAppend", "return AnalyticsHandler.Instance:UserAppend({a = {'x'}})"},
    {"AnalyticsHandler.UserDelete", "return AnalyticsHandler.Instance:UserDelete()"},
    {"AnalyticsHandler.Logout", "return AnalyticsHandler.Instance:Logout()"},
    {"AnalyticsHandler.Dispose", "return AnalyticsHandler.Instance:Dispose()"},
    {"AnalyticsHandler.DestroySelf", "return AnalyticsHandler.Instance:DestroySelf()"},
    {"RemoteConfigHandler.Instance", "return RemoteConfigHandler.Instance"},
    {"RemoteConfigHandler.Startup", "return RemoteConfigHandler.Instance:Startup()"},
    {"RemoteConfigHandler.IsInited", "return RemoteConfigHandler.Instance:IsInited()"},
    {"RemoteConfigHandler.FetchDataAsync",
     "fetch = RemoteConfigHandler.Instance:FetchDataAsync(); return fetch"},
    {"RemoteConfigHandler.FetchCompletion.IsDone", "return fetch:IsDone()"},
    {"RemoteConfigHandler.GetValueByKey", "return RemoteConfigHandler.Instance:GetValueByKey('k')"},
    {"RemoteConfigHandler.GetFetchRemoteComplete",
     "return RemoteConfigHandler.Instance:GetFetchRemoteComplete()"},
    {"RemoteConfigHandler.LogEvent", "return RemoteConfigHandler.Instance:LogEvent('e', {a = 1})"},
    {"RemoteConfigHandler.Dispose", "return RemoteConfigHandler.Instance:Dispose()"},
    {"RemoteConfigHandler.DestroySelf", "return RemoteConfigHandler.Instance:DestroySelf()"},
    {"NotificationControl.Instance", "return NotificationControl.Instance"},
    {"NotificationControl.Startup", "return NotificationControl.Instance:Startup()"},
    {"NotificationControl.CreateNotificationChannel",
     "return NotificationControl.Instance:CreateNotificationChannel()"},
    {"NotificationControl.NotificationMessage",
     "return NotificationControl.Instance:NotificationMessage('m', 'u', 2030, 4, 3, 8, false, false)"},
    {"NotificationControl.ReceiveLocalNotification",
     "return NotificationControl.Instance:ReceiveLocalNotification('data')"},
    {"NotificationControl.GetReceiveMsg", "return NotificationControl.Instance:GetReceiveMsg()"},
    {"NotificationControl.Dispose", "return NotificationControl.Instance:Dispose()"},
    {"NotificationControl.DestroySelf", "return NotificationControl.Instance:DestroySelf()"},
    {"DeveloperHandler.Instance", "return DeveloperHandler.Instance"},
    {"DeveloperHandler.Startup", "return DeveloperHandler.Instance:Startup()"},
    {"DeveloperHandler.SetDebugServer", "return DeveloperHandler.Instance:SetDebugServer(false)"},
    {"DeveloperHandler.IsDebugServer", "return DeveloperHandler.Instance:IsDebugServer()"},
    {"DeveloperHandler.Dispose", "return DeveloperHandler.Instance:Dispose()"},
    {"DeveloperHandler.DestroySelf", "return DeveloperHandler.Instance:DestroySelf()"},
    {"GameChannel.ChannelManager.DestroySelf", "return cm:DestroySelf()"},
    {"SoundManager.Dispose", "return SoundManager.Instance:Dispose()"},
    {"SoundManager.DestroySelf", "return SoundManager.Instance:DestroySelf()"},
    {"Application.Quit", "return Application.Quit()"},
};

// The widget faces and the screen geometry helpers are called member by member through Lua in
// tests/ui_lua (with the UI scenes they need), the sound manager's in tests/sound (with an audio
// output; its singleton members are called here too); a class name stands for all its members.
const std::set<std::string> kCalledInWidgetTests = {
    "AnimationPlayer",
    "AudioClip",
    "BoxCollider",
    "BoxCollider2D",
    "ClipMask",
    "Colour",
    "Drawable",
    "OpacityGroup",
    "PictureWidget",
    "ScreenFit",
    "SphereCollider",
    "UiSurface",
    "Visual",
    "SoundSource",
    "SoundManager",
    "ButtonScaler",
    "ButtonWidget",
    "Collider",
    "CustomButton",
    "DragObjManager",
    "DragUICreatObj",
    "LayoutRect",
    "Material",
    "Placement",
    "Ray",
    "RaycastHit",
    "ScrollWidget",
    "SliderWidget",
    "SetShaderLayer",
    "TableView",
    "TableViewItem",
    "TextGradientColor",
    "TextWidget",
    "UIDepth",
    "UIDepth_New",
    "UIGuideEventPenetrate",
    "UIRoot",
    "UVScroller2",
    "Vec2",
    "Vec3",
    "ViewCamera",
    "GameUtility.Raycast",
    "GameUtility.RectangleContainsScreenPoint",
    "GameUtility.ResizeTextWidth",
    "GameUtility.ScreenPointToLocalPointInRectangle",
    "GameUtility.ScreenPointToRay",
    "GameUtility.ScreenPointToWorld",
    "GameUtility.ScreenToWorldPoint3D",
    "GameUtility.SwitchToRectTransform",
    "GameUtility.WorldToScreenPoint",
    "GameUtility.WorldToScreenPoint3D",
    "SceneObject.AddComponent",
    "SceneObject.GetComponent",
    "SceneObject.Instantiate",
};

// Objects the chunks use, made again in every fresh environment.
constexpr const char* kPrelude = R"(
  abm = AssetBundleManager.Instance
  cm = GameChannel.ChannelManager.Instance
  manifest = abm:GetManifest('Hall')
  bundleManifest = manifest and manifest.assetbundleManifest
  textAsset = abm:GetAssetCache('Hall/Lua/GameMain.lua.bytes')
  bundle = abm:GetAssetBundleCache('hall/lua.assetbundle')
  routine = routine or abm:Initialize()
)";

// Whether `value` (as `type(value)`, `math.type(value)`) fits the binding's text for a result.
bool Fits(const std::string& declared, const std::string& type, const std::string& numberType) {
  // The tests below go from the most specific text to the least, and the first that applies
  // decides. The optional suffix is peeled off first, the plain Lua types follow, and whatever is
  // left over is taken for a bound class. A new kind of type text therefore needs its own branch
  // above the last line, or it will be expected to be userdata.
  static const std::string kOrNil = " or nil";
  // An empty text or "any" promises nothing about the value, so whatever came back is accepted,
  // nil included.
  if (declared.empty() || declared == "any") return true;
  // The comparison looks at the last seven characters. The size test keeps the subtraction from
  // wrapping around for short texts such as "int", and because it is strict, something always
  // remains in front of the suffix for the recursive call.
  if (declared.size() > kOrNil.size() &&
      declared.compare(declared.size() - kOrNil.size(), kOrNil.size(), kOrNil) == 0) {
    // nil satisfies an optional result at once; any other value must fit the text without its
    // suffix. For "boolean or nil" and a returned true, the call repeats with "boolean" and the
    // type "boolean", which matches. A returned string fails in that second call.
    return type == "nil" || Fits(declared.substr(0, declared.size() - kOrNil.size()), type,
                                 numberType);
  }
  // Prefixes are compared so that widths such as "int32" or "uint64" need no list of their own.
  // Lua's type() says "number" for integers and floats alike, so the math.type text is what tells
  // them apart: a returned 3.0 has the number type "float" and is refused here.
  if (declared.rfind("int", 0) == 0 || declared.rfind("uint", 0) == 0) return numberType == "integer";
  // Unlike the integer branch above, this one takes both integers and floats, since a
  // floating-point member may well come back with a whole value.
  if (declared == "number") return type == "number";
  // These texts are spelled exactly like the names Lua's type() returns, so a plain comparison is
  // enough.
  if (declared == "boolean" || declared == "string" || declared == "table" ||
      declared == "function" || declared == "nil") {
    return type == declared;
  }
  // Has to stand before the test for " (" further down, which would otherwise take this text for
  // an enumeration and demand an integer. Lua has no separate byte type, so binary data arrives as
  // a string.
  if (declared == "string (bytes)") return type == "string";
  // Containers are checked only as far as being tables; their elements are not looked at. This
  // also comes before the test for " (", because an element type may itself contain a parenthesis,
  // as in a list of "string (bytes)".
  if (declared.rfind("list of", 0) == 0 || declared.rfind("map of", 0) == 0) return type == "table";
  if (declared.find(" (") != std::string::npos) return numberType == "integer";  // an enumeration
  return type == "userdata";  // a bound class
}

// Prepares the objects that the chunks act on and hands out a Lua environment holding them. The
// objects live on the C++ side for the length of a test, while an environment may be replaced
// several times by the chunks themselves. That is why the globals are set in Environment() and not
// once in SetUp().
class ExportsTest : public LuaHostTest {
 protected:
  void SetUp() override {
    // The base class goes first: the lines below already use `engine` and the managers.
    LuaHostTest::SetUp();
    // The prelude asks for the Hall module's manifest, its bundle and its main script asset, and
    // many chunks name 'hall/lua.assetbundle'. The module therefore has to be set up before the
    // first environment is filled.
    InitModule("Hall", true);
    GameChannel::ChannelManager::Instance().Init("Test");
    platform::Scene& scene = engine->GetScene();
    // The object's name matters: a chunk looks up the path 'I/Victim' after another has moved the
    // victim below this object. The first chunk in the table also sets the name to 'I' again, so
    // the two must stay the same.
    interact = scene.CreateObject("I")->AddComponent<LuaInteract>();
    // Found by the name 'Victim' in the chunks for Find and FindByPath. It starts without a parent
    // and is moved under "I" by the SetParent chunk, which therefore has to run before the two
    // lookups.
    victim = scene.CreateObject("Victim");
    // Inactive, so that the launch and the update check do not start on their own.
    platform::SceneObject* idle = scene.CreateObject("Idle");
    // Done before the components are added, since adding them to an active object would let them
    // start.
    idle->SetActive(false);
    launch = idle->AddComponent<GameLaunch>();
    updater = idle->AddComponent<AssetbundleUpdater>();
    // Placed below the engine's persistent folder, so the file chunks write inside the test's own
    // area. They build on one another there: t.txt is written, read, renamed to u.txt, copied to
    // v.txt, and the copy is deleted.
    dir = engine->GetPaths().persistentRoot / "scratch";
    // The chunks that write files straight into this folder expect it to exist; those that test
    // directory creation use subfolders such as 'd' and 'e'.
    std::filesystem::create_directories(dir);
  }

  // The environment the next chunk runs in, with the fixture's globals.
  lua::State& Environment() {
    // Looked up on every call rather than kept, because one of the chunks destroys the LuaManager
    // singleton and a stored reference would then point to the old one.
    LuaManager& manager = LuaManager::Instance();
    // The environment can be null here when the chunk before has disposed of the manager. Creating
    // it again lets the table continue, for example with the BuildUtils cases that follow
    // LuaManager.DestroySelf.
    if (manager.GetLuaEnv() == nullptr) manager.InitLuaEnv();
    lua::State& env = *manager.GetLuaEnv();
    lua::LuaTable globals = env.Globals();
    // The marker is stored in the Lua environment itself and not in the fixture. A fresh
    // environment lacks it and gets filled, whether it was created just above or by a chunk that
    // called Restart. An environment already in use keeps the globals that earlier chunks have
    // left, such as `map`, `req` and `info`, which later cases need.
    if (!globals.Get<bool>("preluded").value_or(false)) {
      // Scripts get the plain pointer taken from the Ref at this moment. The fixture's Ref stays
      // the lasting handle, and the pointer is taken from it again for the next environment.
      globals.Set("interact", interact.Get());
      globals.Set("launch", launch.Get());
      globals.Set("updater", updater.Get());
      globals.Set("victim", victim.Get());
      // The smallest picture that works: one pixel, whose four bytes are red, green, blue and
      // alpha, here opaque black. The chunks read just its width and height. Shared ownership
      // means the texture lives as long as the Lua side holds it.
      globals.Set("texture", std::make_shared<platform::TextureAsset>(
                                 "t", platform::DecodedImage{1, 1, {0, 0, 0, 255}}));
      globals.Set("dir", dir.string());
      // Handed over as a shared pointer, matching the Shared ownership declared for WebRequest at
      // the top. The file it names is created by none of the chunks, and the chunks for this class
      // just read the request's properties and one header.
      globals.Set("webRequest", std::make_shared<platform::WebRequest>(platform::WebRequest::Get(
                                    "file://" + (dir / "missing.txt").string())));
      // Looks up the singletons again for this environment. After AssetBundleManager has been
      // destroyed by a chunk, the new one need not know the Hall manifest, which is why the
      // prelude guards the step from `manifest` to `assetbundleManifest`.
      lua::CallResult<void> ran = env.DoString(kPrelude, "prelude");
      // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
      // function that returns a reference. The message on the right is evaluated only when the
      // check fails, so Error() is not called on a successful result.
      EXPECT_TRUE(ran.Ok()) << ran.Error().message;
      // Set even if the prelude failed: the failure is then reported once for this environment
      // instead of again for every chunk that follows.
      globals.Set("preluded", true);
    }
    // The reference is good until a chunk replaces or ends the environment, so the caller asks
    // again before each chunk.
    return env;
  }

  platform::Ref<LuaInteract> interact;
  platform::Ref<GameLaunch> launch;
  platform::Ref<AssetbundleUpdater> updater;
  // The table ends this object's life early: one chunk schedules its destruction and the next
  // destroys it. Cases that need the victim have to stand above those two.
  platform::Ref<platform::SceneObject> victim;
  std::filesystem::path dir;
};

// First collects what the binding declares, then runs the table in order, then looks for declared
// members that no case covered. Failures in single cases are recorded without stopping the loop,
// so one run lists all members that are wrong.
TEST_F(ExportsTest, EveryExportedMemberIsCalledAndReturnsItsDeclaredType) {
  // A member can carry several result texts, hence the vector. An empty vector means that nothing
  // is declared about its result.
  std::map<std::string, std::vector<std::string>> declared;  // "Class.member" -> result types
  {
    // A state of its own, used just to read the binding's records. Nothing is run in it, and it is
    // gone at the end of this block; the names and types needed later have been copied into
    // `declared` as strings.
    auto registry = lua::State::Create();
    RegisterShellExports(*registry);
    for (const auto& cls : lua::Describe(*registry).classes) {
      for (const auto& member : cls.members) {
        // Constructors are listed under the fixed name "New", which is how the table spells them.
        // The chunk for "AssetsPathMapping.New", for example, calls the class itself:
        // `AssetsPathMapping()`.
        const std::string name = member.kind == lua::MemberKind::Constructor ? "New" : member.name;
        for (const std::string& results : member.results) {
          // Keeps the first value of a multiple return, the one the chunk wrapper below stores. A
          // text such as "boolean, string" becomes "boolean". Without a comma, find gives npos and
          // substr keeps the whole text.
          declared[cls.name + "." + name].push_back(results.substr(0, results.find(", ")));
        }
        // Makes an entry for members without result texts, which the loop above never touched.
        // Without it they would be reported as not exported and would escape the coverage check at
        // the end. Entries that already hold texts are left as they are.
        declared.try_emplace(cls.name + "." + name);
      }
    }
  }
  std::set<std::string> covered;
  // The table is a vector and not a map because the order carries meaning: `req` is made by the
  // Get case, used by about twenty cases and disposed of by a later one. Sorting the table would
  // break such chains.
  for (const auto& [member, chunk] : kCases) {
    // Adds the member's name to failures reported from inside Environment() as well, where the
    // member is not known.
    SCOPED_TRACE(member);
    // Recorded before anything can fail, so a member whose call goes wrong is reported for that
    // reason and not a second time as having no case.
    covered.insert(member);
    auto it = declared.find(member);
    if (it == declared.end()) {
      ADD_FAILURE() << member << " is not exported (any more)";
      continue;
    }
    // Asked for anew in every round, since the chunk before may have replaced the environment.
    lua::State& env = Environment();
    // The chunk becomes the body of a function so that its `return` is legal with further code
    // behind it. "return Time.time" turns into `local v = (function() return Time.time end)()`.
    // The local takes the first returned value, and becomes nil when nothing is returned. Both
    // globals are assigned every time, so no type is left over from the previous case; math.type
    // gives nil for anything that is not a number.
    lua::CallResult<void> ran = env.DoString(
        "local v = (function() " + chunk + " end)()\n"
        "resultType, resultNumberType = type(v), math.type(v)",
        member);
    if (!ran) {
      ADD_FAILURE() << member << ": " << ran.Error().message;
      continue;
    }
    // One frame between the cases gives work that a chunk has started, such as requests and
    // scheduled destruction, its turn before the next chunk runs.
    engine->RunFrame();
    // Read again from the manager, because the chunk may have ended the environment it ran in.
    lua::State* after = LuaManager::Instance().GetLuaEnv();
    // Compares addresses and does not touch the object behind `env`, which may no longer exist.
    // Cases such as LuaManager.Restart and LuaManager.Dispose are thus checked for running without
    // an error, but not for their result type.
    if (after != &env) continue;  // the member replaced the environment: nothing to read back
    // The question mark stands in when the global cannot be read, and shows up in the failure
    // message. It equals none of the type names that Fits compares with.
    const std::string type = after->Globals().Get<std::string>("resultType").value_or("?");
    // Missing for anything but a number, since math.type returned nil; the empty text then fails
    // the integer tests.
    const std::string numberType =
        after->Globals().Get<std::string>("resultNumberType").value_or("");
    // Members with nothing declared pass as soon as their chunk has run without an error.
    bool fits = it->second.empty();
    // One matching text is enough, as a member with several forms may return something different
    // from each.
    for (const std::string& result : it->second) fits = fits || Fits(result, type, numberType);
    EXPECT_TRUE(fits) << member << " returned a " << type << ", declared "
                      << ::testing::PrintToString(it->second);
  }
  // The opposite direction: the loop above finds cases without a member, this one finds members
  // without a case.
  for (const auto& [member, results] : declared) {
    // Cut at the last dot, because class names can contain dots themselves.
    // "GameChannel.ChannelManager.Init" gives "GameChannel.ChannelManager"; cutting at the first
    // dot would give "GameChannel", which is not the class.
    const std::string cls = member.substr(0, member.rfind('.'));
    // The set holds whole classes and single members side by side, so both forms are looked up.
    // "TableView" excuses all of its members, while "GameUtility.Raycast" excuses that one and
    // leaves the rest of GameUtility in need of cases. Being in the set does not keep a case from
    // running: the two for SoundManager are called all the same.
    if (kCalledInWidgetTests.contains(cls) || kCalledInWidgetTests.contains(member)) continue;
    EXPECT_TRUE(covered.contains(member)) << member << " is exported but no case calls it";
  }
}

// Where the test above looks at types, this one checks values, and lets results of one export
// serve as input for another. The script leaves its results in globals, which are then read back
// one at a time.
TEST_F(ExportsTest, ScriptsUseTheExportsEndToEnd) {
  // From here to the end of the test, the name `lua` means the manager; the namespace alias is
  // still found where `lua::` is written.
  LuaManager& lua = LuaManager::Instance();
  // In a raw string the backslash of "\n" reaches Lua unchanged, and Lua turns it into the line
  // end of the mapping entry. MapAssetPath returns several values for a known path, and the four
  // names on the left receive them in order.
  lua.SafeDoString(R"(
    name = AssetBundleUtility.AssetBundlePathToAssetBundleName("Hall/UI/Common/Icon.png")
    map = AssetsPathMapping()
    map:AddContent("hall/lua.assetbundle,Hall/Lua/A.lua.bytes\n", "Hall")
    found, bundle, asset, module = map:MapAssetPath("Hall/Lua/A.lua.bytes")
    missing = map:MapAssetPath("nope")
    nullOfNil = EngineObjectExtention.IsNull(nil)
    newer = BuildUtils.CheckIsNewVersion("1.9.9", "1.10.0")
    ext = GameUtility.GetFileExtension("a/B.PNG")
    started = AssetBundleManager.Instance:Startup() == nil
    hallLua = LuaManager.Instance:GetAssetBundleName("Hall")
    envRuns = LuaManager.Instance:GetLuaEnv():DoString("fromEnv = 7")
  )");
  // The whole path is lower-cased, the dot before the extension becomes an underscore, and the
  // bundle suffix is added: "Hall/UI/Common/Icon.png" becomes "hall/ui/common/icon_png" and then
  // gains ".assetbundle".
  EXPECT_EQ(Global<std::string>("name"), "hall/ui/common/icon_png.assetbundle");
  EXPECT_EQ(Global<bool>("found"), true);
  // The part of the mapping line before the comma. The module name checked next is not in that
  // line at all; it is the second argument given to AddContent.
  EXPECT_EQ(Global<std::string>("bundle"), "hall/lua.assetbundle");
  EXPECT_EQ(Global<std::string>("module"), "Hall");
  // An unknown path gives false as the first value rather than nil or an error, so scripts can
  // test it directly.
  EXPECT_EQ(Global<bool>("missing"), false);
  EXPECT_EQ(Global<bool>("nullOfNil"), true);
  // The version parts are compared as numbers: 1 equals 1, then 10 is greater than 9. A comparison
  // as text would put "1.10.0" before "1.9.9" and give the opposite answer.
  EXPECT_EQ(Global<bool>("newer"), true);
  // The extension keeps its dot and is lower-cased, so ".PNG" and ".png" count as the same kind of
  // file.
  EXPECT_EQ(Global<std::string>("ext"), ".png");
  // Startup() gives nothing back, which Lua treats as nil in the comparison.
  EXPECT_EQ(Global<bool>("started"), true);
  EXPECT_EQ(Global<std::string>("hallLua"), "hall/lua.assetbundle");
  EXPECT_EQ(Global<bool>("envRuns"), true);
  // The inner DoString ran in the same environment as the script around it, so the global it set
  // is visible here.
  EXPECT_EQ(Global<int>("fromEnv"), 7);
  // Also covers the calls whose results are not compared above: an error record from any of them
  // fails the test.
  EXPECT_TRUE(LoggerInspection::ErrorList().empty());
}

// Asks for a platform's name in three ways: for the running platform, for one passed in, and with
// no argument at all.
TEST_F(ExportsTest, ThePlatformNameIsThatOfThePlatformGiven) {
  LuaManager::Instance().SafeDoString(R"(
    running = AssetBundleUtility.GetPlatformName(Application.platform)
    iphone = AssetBundleUtility.GetPlatformName(PlayerPlatform.IPhone)
    unnamed = AssetBundleUtility.GetPlatformName()
    desktop = AssetBundleUtility.GetPlatformName(PlayerPlatform.Desktop)
  )");
  EXPECT_EQ(Global<std::string>("running"), "Android");
  EXPECT_EQ(Global<std::string>("iphone"), "iOS");
  // Without an argument the answer is the same as for Application.platform, which the first line
  // of the script passes explicitly.
  EXPECT_EQ(Global<std::string>("unnamed"), "Android");
  // Desktop has no name here. The call yields nil, assigning nil leaves the global unset, and
  // reading an unset global gives nullopt.
  EXPECT_EQ(Global<std::string>("desktop"), std::nullopt);
  // The one record belongs to the Desktop call, so the other three calls logged nothing. This is
  // an ASSERT because the next line reads the first element, which must exist.
  ASSERT_EQ(LoggerInspection::ErrorList().size(), 1u);
  EXPECT_NE(LoggerInspection::ErrorList()[0].find("Error platform!!!"), std::string::npos);
}

// Destroys a manager from within a script that still holds it in a global, then asks for the
// instance again in a second script.
TEST_F(ExportsTest, DestroySelfFromLuaReplacesTheSingleton) {
  LuaManager::Instance().SafeDoString(R"(
    first = AssetBundleManager.Instance
    first:DestroySelf()
    firstGone = EngineObjectExtention.IsNull(first)
  )");
  // A frame passes between the two scripts, so the second lookup comes after any part of the
  // destruction that waits for the frame.
  engine->RunFrame();
  // `first` still sits in the environment as a handle to the destroyed manager. The script
  // therefore goes through AssetBundleManager.Instance again, as any script holding such a handle
  // must do after DestroySelf.
  LuaManager::Instance().SafeDoString(
      "second = AssetBundleManager.Instance; fresh = not EngineObjectExtention.IsNull(second)");
  EXPECT_EQ(Global<bool>("fresh"), true);
  // Neither destroying the manager during a script nor creating its successor may leave an error
  // record.
  EXPECT_TRUE(LoggerInspection::ErrorList().empty());
}

}  // namespace
}  // namespace quill
