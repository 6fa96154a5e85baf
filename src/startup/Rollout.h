#pragma once
// Staged rollout and the halt flag of the server list. Both are members older shells ignore:
//   "rollout": {"res_version": "1.0.3", "percent": 25}
//       a candidate version for a share of the devices; the others (and older shells) stay on
//       "res_version", the version every device gets;
//   "halt": true
//       no device moves: each stays on what it runs, the lobby here and the installed sub-games
//       in the bundle manager (AssetBundleManager::ParseSubgameResVersion).
// A device's share is its bucket, 0 to 99, a stable hash of its device id and the candidate
// version: the same device is in or out of a version's rollout at every start, and raising the
// percentage only adds devices.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quill {

// The first eight bytes of SHA-256("<version>\n<deviceId>") as a big-endian number, mod 100.
int32_t RolloutBucket(std::string_view deviceId, std::string_view version);

// The resource version this device takes from `list`, given the "res_version" the list applied
// (`listed`) and the version it runs. Logs why it stays where it is (halted, outside the rollout)
// and why a malformed rollout member is ignored, unless `quiet` (a guess made ahead of the check).
std::string ChooseRolloutVersion(const nlohmann::json& list, std::string_view deviceId,
                                 const std::string& listed, const std::string& running, bool quiet = false);

}  // namespace quill
