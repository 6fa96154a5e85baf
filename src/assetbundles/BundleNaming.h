#pragma once
// The one rule that turns a content path into a bundle name, shared by the content pipeline
// (quill-pack) and the runtime so both always agree on where an asset lives.
//
// Terms: a package path is relative to "Assets/AssetsPackage/" and starts with the module name
// ("Hall/Lua/Common/Main.lua.bytes"); an engine asset name is "Assets/AssetsPackage/" followed by
// the package path; a bundle name is lower case, ends in ".assetbundle" and keeps "/" between
// folder levels ("hall/lua.assetbundle").
//
// Stateless; any thread.
#include <optional>
#include <string>
#include <string_view>

namespace quill {

inline constexpr std::string_view AssetsFolderName = "AssetsPackage";
inline constexpr std::string_view AssetBundleSuffix = ".assetbundle";
inline constexpr std::string_view AssetsPathMapFileName = "AssetsMap.bytes";
inline constexpr std::string_view AssetsHallFolderName = "Hall";
// "Assets/" + AssetsFolderName + "/": the prefix of every engine asset name.
inline constexpr std::string_view AssetsPackagePrefix = "Assets/AssetsPackage/";

// Engine asset name or package path to bundle name: a leading "Assets/" is first reduced with
// AssetsPathToPackagePath, then every space is removed, every "." becomes "_", the suffix is
// appended and the whole text is lower-cased (ASCII letters; other bytes are kept). Empty input
// gives nullopt.
std::optional<std::string> AssetBundlePathToAssetBundleName(std::string_view assetPath);

// Package path to engine asset name.
std::string PackagePathToAssetsPath(std::string_view assetPath);

// True when `assetPath` begins with "Assets/AssetsPackage/" (case-sensitive).
bool IsPackagePath(std::string_view assetPath);

// Engine asset name to package path. A path without the prefix is returned unchanged after the
// platform log error "Asset path is not a package path!".
std::string AssetsPathToPackagePath(std::string_view assetPath);

}  // namespace quill
