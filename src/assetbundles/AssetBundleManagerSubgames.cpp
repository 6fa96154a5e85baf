// The sub-game part of the bundle manager.
#include "assetbundles/AssetBundleManager.h"
#include "foundation/JsonText.h"

namespace quill {

void AssetBundleManager::ParseSubgameResVersion(const nlohmann::json& urlList) {
  if (!urlList.is_object()) return;
  auto games = urlList.find("games");
  if (games == urlList.end() || !games->is_array()) return;
  for (const auto& game : *games) {
    auto name = JsonMemberText(game, "name");
    auto version = JsonMemberText(game, "res_version");
    if (name && version) subgameServerResVersion[*name] = *version;
  }
}

}  // namespace quill
