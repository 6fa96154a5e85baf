#pragma once
// The names of the content layout, shared by the content pipeline and the runtime. Those marked
// "run time" steer how the shell finds content; the others name build-side folders and files that
// the shell never reads and are kept so both sides use one vocabulary.
//
// Constants only; any thread.
#include <string_view>

#include "assetbundles/BundleNaming.h"

namespace quill {

struct AssetBundleConfig {
  // run time: authoring folder under "Assets/"; package paths are relative to
  // "Assets/AssetsPackage/".
  static constexpr std::string_view AssetsFolderName = quill::AssetsFolderName;
  // run time: suffix of every derived bundle name.
  static constexpr std::string_view AssetBundleSuffix = quill::AssetBundleSuffix;
  // run time: file name of a module's asset path map.
  static constexpr std::string_view AssetsPathMapFileName = quill::AssetsPathMapFileName;
  // run time: field separator of the asset path map.
  static constexpr std::string_view CommonMapPattren = ",";
  // run time: the lobby module.
  static constexpr std::string_view AssetsHallFolderName = quill::AssetsHallFolderName;

  // build side: output folder of the bundle build.
  static constexpr std::string_view AssetBundlesFolderName = "AssetBundles";
  // build side: folder of per-channel content.
  static constexpr std::string_view ChannelFolderName = "Channel";
  // build side: file name of a variants map (nothing reads it at run time).
  static constexpr std::string_view VariantsMapFileName = "VariantsMap.bytes";
  // build side: marker of variant entries.
  static constexpr std::string_view VariantMapParttren = "Variant";
  // build side: file holding the address of the local bundle server used while authoring.
  static constexpr std::string_view AssetBundleServerUrlFileName = "AssetBundleServerUrl.txt";
  // build side: path of that local bundle server program.
  static constexpr std::string_view localSvrAppPath =
      "Editor/AssetBundle/LocalServer/AssetBundleServer.exe";

  // Suffix of a module folder: the files of module M lie in "M_AB/" under either root.
  static constexpr std::string_view ModuleFolderSuffix = "_AB";

  // run time: the stamps a module folder holds besides its bundles and manifest (every module its
  // resource stamp; Hall's also the application, channel and notice stamps).
  static constexpr const char* ResVersionFileName = "res_version.bytes";
  static constexpr const char* AppVersionFileName = "app_version.bytes";
  static constexpr const char* ChannelNameFileName = "channel_name.bytes";
  static constexpr const char* NoticeVersionFileName = "notice_version.bytes";
};

}  // namespace quill
