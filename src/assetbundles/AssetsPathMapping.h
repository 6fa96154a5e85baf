#pragma once
// The union of the asset path maps ("AssetsMap.bytes") of every initialised module: which bundle
// and module hold an asset path, which assets a bundle holds, which module a bundle belongs to.
// Owned by the bundle manager. Main thread only.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

struct ResourcesMapItem {
  std::string assetbundleName;
  std::string assetName;
  std::string moduleName;
};

class AssetsPathMapping {
 public:
  static constexpr const char* PATTREN = ",";

  // Adds the lines of one map under `moduleName`. Returns false when the map repeats an asset path
  // already present: lines before it stay, later lines are not read (the error is logged).
  bool AddContent(std::string_view content, const std::string& moduleName);

  // Forgets every line added under `moduleName` (its asset paths may then be mapped again).
  void RemoveModule(const std::string& moduleName);

  // True and the line's fields when `assetPath` is mapped; false and three nulls otherwise.
  bool MapAssetPath(const std::string& assetPath, std::optional<std::string>& assetbundleName,
                    std::optional<std::string>& assetName,
                    std::optional<std::string>& moduleName) const;
  // The bundle's asset paths in line order (the live entry), or an empty list.
  const std::vector<std::string>& GetAllAssetNames(const std::string& assetbundleName) const;
  std::optional<std::string> GetAssetBundleName(const std::string& assetName) const;
  std::optional<std::string> GetModuleName(const std::string& assetbundleName) const;

  // The bundle name and engine asset name of a module's map.
  static std::string GetAssetbundleName(const std::string& moduleName);
  static std::string GetAssetName(const std::string& moduleName);

 private:
  bool AddLine(std::string_view line, const std::string& moduleName);

  std::map<std::string, ResourcesMapItem, std::less<>> pathLookup;
  std::map<std::string, std::vector<std::string>, std::less<>> assetsLookup;
  std::map<std::string, std::string, std::less<>> assetbundleLookup;
  std::map<std::string, std::string, std::less<>> moduleNameLookup;
  const std::vector<std::string> emptyList{};
};

}  // namespace quill
