#pragma once
// The build settings: identifiers, hosts and switches fixed when the game is built (vendor ids and
// keys, the update-service host, the store review host, the install command, development
// switches). They live in the JSON file "build_settings.json" at the top of the packaged root, so
// no identifier or key is written in code. Values are read by dotted key ("ads.appKey").
//
// Main thread only. A missing or unreadable file gives empty settings and one logged error.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quill::platform {

inline constexpr const char* kBuildSettingsFileName = "build_settings.json";

class BuildSettings {
 public:
  BuildSettings() = default;
  explicit BuildSettings(nlohmann::json values) : values_(std::move(values)) {}

  // Reads `file`; on failure the settings are empty and the reason is logged.
  static BuildSettings Load(const std::filesystem::path& file);

  // The process-wide settings: loaded from the running engine's packaged root on first use, or
  // whatever was installed with Install.
  static const BuildSettings& Current();
  static void Install(BuildSettings settings);

  std::string GetString(std::string_view key, std::string_view fallback = "") const;
  int64_t GetInt(std::string_view key, int64_t fallback = 0) const;
  bool GetBool(std::string_view key, bool fallback = false) const;
  // A text or an array of texts as a list (other members of an array are left out); empty when
  // the key is absent or of another kind.
  std::vector<std::string> GetStrings(std::string_view key) const;
  bool Has(std::string_view key) const { return Find(key) != nullptr; }
  const nlohmann::json& Values() const { return values_; }

 private:
  const nlohmann::json* Find(std::string_view key) const;

  nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace quill::platform
