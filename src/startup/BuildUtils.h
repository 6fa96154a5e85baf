#pragma once
// The names of the version stamps and update files, and the one comparison of application
// versions.
#include <string>
#include <string_view>

#include "assetbundles/AssetBundleConfig.h"

namespace quill {

class BuildUtils {
 public:
  static constexpr const char* ManifestBundleName = "Hall_AB";
  static constexpr const char* ChannelNameFileName = AssetBundleConfig::ChannelNameFileName;
  static constexpr const char* AppVersionFileName = AssetBundleConfig::AppVersionFileName;
  static constexpr const char* ResVersionFileName = AssetBundleConfig::ResVersionFileName;
  static constexpr const char* NoticeVersionFileName = AssetBundleConfig::NoticeVersionFileName;
  static constexpr const char* AssetBundlesSizeFileName = "assetbundls_size.bytes";
  static constexpr const char* UpdateNoticeFileName = "update_notice.bytes";

  // True exactly when `targetVersion` is a newer application version than `sourceVersion`: the
  // first three dot-separated fields compare as numbers. Fewer than three fields give false; a
  // field that is no 32-bit integer gives false and an error record.
  static bool CheckIsNewVersion(std::string_view sourceVersion, std::string_view targetVersion);
};

}  // namespace quill
