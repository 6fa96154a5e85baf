#include "assetbundles/AssetBundleConfig.h"
#include "assetbundles/AssetBundleUtility.h"
#include "assetbundles/LuaExports.h"
#include "platform/lua/Lua.h"

namespace quill {

namespace lua = platform::lua;

namespace {

// The path helpers take nil (or nothing) for the root itself.
template <auto F>
std::optional<std::string> RootWhenNil(std::optional<std::string> assetPath) {
  return F(assetPath.value_or(""));
}

}  // namespace

void RegisterAssetBundleUtilityLua(lua::State& state) {
  lua::Enum<PlayerPlatform>(state, "PlayerPlatform",
                            {{"Android", PlayerPlatform::Android},
                             {"IPhone", PlayerPlatform::IPhone},
                             {"Desktop", PlayerPlatform::Desktop}});
  lua::Class<AssetBundleUtility>(state, "AssetBundleUtility")
      // The platform given (Application.platform, a PlayerPlatform value); the running one when
      // left out, as older scripts call it.
      .Static("GetPlatformName", [](std::optional<PlayerPlatform> platform) {
        return AssetBundleUtility::GetPlatformName(platform.value_or(AssetBundleUtility::CurrentPlatform()));
      })
      .Static("GetStreamingAssetsFilePath", &RootWhenNil<&AssetBundleUtility::GetStreamingAssetsFilePath>)
      .Static("GetStreamingAssetsDataPath", &RootWhenNil<&AssetBundleUtility::GetStreamingAssetsDataPath>)
      .Static("GetPersistentDataPath", &RootWhenNil<&AssetBundleUtility::GetPersistentDataPath>)
      .Static("GetPersistentFilePath", &RootWhenNil<&AssetBundleUtility::GetPersistentFilePath>)
      .Static("CheckPersistentFileExsits", &AssetBundleUtility::CheckPersistentFileExsits)
      .Static("GetAssetBundleFileUrl", &AssetBundleUtility::GetAssetBundleFileUrl)
      .Static("AssetBundlePathToAssetBundleName",
              &AssetBundleUtility::AssetBundlePathToAssetBundleName)
      .Static("PackagePathToAssetsPath", &AssetBundleUtility::PackagePathToAssetsPath)
      .Static("IsPackagePath", &AssetBundleUtility::IsPackagePath)
      .Static("AssetsPathToPackagePath", &AssetBundleUtility::AssetsPathToPackagePath);
  lua::Class<AssetBundleConfig>(state, "AssetBundleConfig")
      .Constant("AssetsFolderName", std::string(AssetBundleConfig::AssetsFolderName))
      .Constant("AssetBundleSuffix", std::string(AssetBundleConfig::AssetBundleSuffix))
      .Constant("AssetsPathMapFileName", std::string(AssetBundleConfig::AssetsPathMapFileName))
      .Constant("CommonMapPattren", std::string(AssetBundleConfig::CommonMapPattren))
      .Constant("AssetsHallFolderName", std::string(AssetBundleConfig::AssetsHallFolderName))
      .Constant("AssetBundlesFolderName", std::string(AssetBundleConfig::AssetBundlesFolderName))
      .Constant("ChannelFolderName", std::string(AssetBundleConfig::ChannelFolderName))
      .Constant("VariantsMapFileName", std::string(AssetBundleConfig::VariantsMapFileName))
      .Constant("VariantMapParttren", std::string(AssetBundleConfig::VariantMapParttren));
}

}  // namespace quill
