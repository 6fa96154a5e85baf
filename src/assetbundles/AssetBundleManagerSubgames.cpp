// The sub-game part of the bundle manager.
#include "assetbundles/AssetBundleManager.h"

namespace quill {

namespace {
// A member's text form: a string unchanged, a number as its decimal text.
std::optional<std::string> TextOf(const nlohmann::json& object, const char* member) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(member);
  if (it == object.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  if (it->is_number()) return it->dump();
  return std::nullopt;
}
}  // namespace

void AssetBundleManager::ParseSubgameResVersion(const nlohmann::json& urlList) {
  if (!urlList.is_object()) return;
  auto games = urlList.find("games");
  if (games == urlList.end() || !games->is_array()) return;
  for (const auto& game : *games) {
    auto name = TextOf(game, "name");
    auto version = TextOf(game, "res_version");
    if (name && version) subgameServerResVersion[*name] = *version;
  }
}

}  // namespace quill
