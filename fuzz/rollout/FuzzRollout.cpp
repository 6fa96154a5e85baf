// Fuzz target: arbitrary bytes as the server list, for the parts the update check reads after the
// versions: the staged rollout and halt flag, and the sub-games' versions. The version a device
// takes must be one the list or the device named, and every sub-game version kept must be one safe
// path component of a plain module name, since both become parts of download paths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzEngine.h"
#include "assetbundles/AssetBundleManager.h"
#include "foundation/Logger.h"
#include "startup/Rollout.h"
#include "startup/UpdateLists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quill;
  (void)fuzz::FuzzEngine();
  const auto list = ParseServerList(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!list || ServerListProblem(*list)) return 0;
  const std::string running = "1.0.0";
  ServerVersions versions{"1.0.0", running};
  ApplyServerList(*list, versions);
  const std::string chosen = ChooseRolloutVersion(*list, "device-1", versions.resVersion, running);
  if (chosen != running && chosen != versions.resVersion) {
    const auto rollout = list->find("rollout");
    if (rollout == list->end() || !rollout->is_object() || rollout->value("res_version", "") != chosen ||
        chosen.find('/') != std::string::npos) {
      __builtin_trap();
    }
  }
  AssetBundleManager& manager = AssetBundleManager::Instance();
  manager.ParseSubgameResVersion(*list);
  for (const auto& [name, version] : manager.subgameServerResVersion) {
    if (!AssetBundleManager::IsPlainModuleName(name) || version.empty() ||
        version.find('/') != std::string::npos || version == "..") {
      __builtin_trap();
    }
  }
  LoggerInspection::Reset();
  return 0;
}
