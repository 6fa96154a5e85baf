#pragma once
// The release history "release/history_android_<appVersion>.json" in the server folder: a JSON
// array, oldest first, with one object per step that changed what the server list offers:
//   "action"       "build" (a build that published), "promote", "rollback" or "halt"
//   "module"       a sub-game's name; absent for Hall
//   "version"      the version the step published, offered or rolled back
//   "percent"      the share of the devices it was offered to (100: every device)
//   "previous"     the version the module published before the step
//   "res_version"  Hall's published version after the step
//   "time"         UTC, "2027-01-03T12:00:00Z"
// Files written before builds were recorded hold only release steps; they read the same way.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/bundle/BundleResult.h"

namespace quill::pack {

std::filesystem::path ReleaseHistoryPath(const std::filesystem::path& serverRoot,
                                         const std::string& appVersion);

// The history, an empty array when there is none yet.
platform::BundleResult<nlohmann::json> ReadReleaseHistory(const std::filesystem::path& serverRoot,
                                                          const std::string& appVersion);

// Adds `entry` with the current time.
platform::BundleStatus AppendReleaseHistory(const std::filesystem::path& serverRoot,
                                            const std::string& appVersion, nlohmann::json entry);

// The Hall version that the last publication of `published` to every device replaced (by a build
// or a promotion; rollbacks are not publications), so that a rollback can publish it again.
std::optional<std::string> VersionReplacedBy(const nlohmann::json& history, const std::string& published);

// Whether a build or a promotion ever offered `version` of `module` to any device.
bool EverOffered(const nlohmann::json& history, const std::string& module, const std::string& version);

}  // namespace quill::pack
