/*
 * Parses asset path map texts into four lookup tables and answers queries from them. AddContent
 * cuts a text into lines and AddLine enters each accepted line in all four tables, with pathLookup
 * as the main one because its entries also carry the module name. RemoveModule walks that main
 * table to find what to take out of the others. Each query reads one table and reports a miss
 * through its result, without logging.
 */
#include "assetbundles/AssetsPathMapping.h"

#include <algorithm>

#include "assetbundles/AssetBundleUtility.h"
#include "foundation/Logger.h"

namespace quill {

namespace {

// The parts are views into `text`, so they are valid only while its buffer is. Empty parts are
// kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty part.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  // The rest after the last separator. It is empty when the text ends with one, as a map ending in
  // a line feed does; AddContent skips that part.
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

bool AssetsPathMapping::AddContent(std::string_view content, const std::string& moduleName) {
  // 1. An empty map adds nothing.
  if (content.empty()) {
    Logger::LogError("ResourceNameMap empty!!");
    // Still a success for the caller: false is kept for a repeated asset path.
    return true;
  }
  // 2. Lines end at line feeds; a carriage return right before one is dropped.
  for (std::string_view line : Split(content, '\n')) {
    // Left in place, the carriage return would become part of the last field, usually the asset
    // path, and lookups of that path would miss.
    if (line.ends_with('\r')) line.remove_suffix(1);
    // 3. Each line in order.
    if (line.empty()) continue;
    if (!AddLine(line, moduleName)) return false;
  }
  return true;
}

bool AssetsPathMapping::AddLine(std::string_view line, const std::string& moduleName) {
  // Only the first character of PATTREN separates fields; a longer separator would need a
  // different split.
  const auto fields = Split(line, PATTREN[0]);
  // A short line is logged and skipped, and reading goes on. Fields after the second are ignored.
  if (fields.size() < 2) {
    Logger::LogError("splitArr length < 2 : " + std::string(line));
    return true;
  }
  ResourcesMapItem item{std::string(fields[0]), std::string(fields[1]), moduleName};
  // Checked before the first write, so a refused line leaves all four tables as they were.
  if (pathLookup.contains(item.assetName)) {
    Logger::LogError("AssetsPathMapping: the asset path '" + item.assetName +
                     "' is already mapped; module " + moduleName + " stops here");
    return false;
  }
  pathLookup.emplace(item.assetName, item);
  // try_emplace keeps an existing entry, so a bundle stays with the module that listed it first.
  moduleNameLookup.try_emplace(item.assetbundleName, moduleName);
  auto& assets = assetsLookup[item.assetbundleName];
  if (std::find(assets.begin(), assets.end(), item.assetName) == assets.end()) {
    assets.push_back(item.assetName);
  }
  assetbundleLookup.emplace(item.assetName, item.assetbundleName);
  return true;
}

void AssetsPathMapping::RemoveModule(const std::string& moduleName) {
  for (auto it = pathLookup.begin(); it != pathLookup.end();) {
    if (it->second.moduleName != moduleName) {
      ++it;
      continue;
    }
    // The side tables go first because their keys are read from the entry that the last erase
    // destroys. That erase returns the next position, which keeps the loop valid.
    assetbundleLookup.erase(it->second.assetName);
    assetsLookup.erase(it->second.assetbundleName);
    moduleNameLookup.erase(it->second.assetbundleName);
    it = pathLookup.erase(it);
  }
}

bool AssetsPathMapping::MapAssetPath(const std::string& assetPath,
                                     std::optional<std::string>& assetbundleName,
                                     std::optional<std::string>& assetName,
                                     std::optional<std::string>& moduleName) const {
  auto it = pathLookup.find(assetPath);
  if (it == pathLookup.end()) {
    // Clears the outputs so that a caller reusing its variables doesn't keep the fields of an
    // earlier hit.
    assetbundleName = assetName = moduleName = std::nullopt;
    return false;
  }
  assetbundleName = it->second.assetbundleName;
  assetName = it->second.assetName;
  moduleName = it->second.moduleName;
  return true;
}

const std::vector<std::string>& AssetsPathMapping::GetAllAssetNames(
    const std::string& assetbundleName) const {
  auto it = assetsLookup.find(assetbundleName);
  // Both results are references into this object. RemoveModule can erase the list, so a caller
  // that keeps the names across such a call must copy them.
  return it == assetsLookup.end() ? emptyList : it->second;
}

std::optional<std::string> AssetsPathMapping::GetAssetBundleName(
    const std::string& assetName) const {
  auto it = assetbundleLookup.find(assetName);
  if (it == assetbundleLookup.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> AssetsPathMapping::GetModuleName(
    const std::string& assetbundleName) const {
  auto it = moduleNameLookup.find(assetbundleName);
  if (it == moduleNameLookup.end()) return std::nullopt;
  return it->second;
}

std::string AssetsPathMapping::GetAssetbundleName(const std::string& moduleName) {
  // "Hall" becomes "Assets/AssetsPackage/Hall/AssetsMap.bytes" and then
  // "hall/assetsmap_bytes.assetbundle". The naming rule gives null only for empty input, which
  // this path can't be.
  return AssetBundleUtility::AssetBundlePathToAssetBundleName(
             AssetBundleUtility::PackagePathToAssetsPath(moduleName + "/AssetsMap.bytes"))
      .value_or("");
}

std::string AssetsPathMapping::GetAssetName(const std::string& moduleName) {
  return AssetBundleUtility::PackagePathToAssetsPath(moduleName + "/AssetsMap.bytes");
}

}  // namespace quill
