/*
 * Loads one JSON object of settings within a size limit and answers typed lookups in it. Current
 * fills a process-wide slot on first use and Install overwrites that slot, so a test or tool that
 * wants its own values installs them before or instead of the lazy load. The getters share Find,
 * which walks the dotted key, and treat a value of the wrong kind like an absent one.
 */
#include "platform/BuildSettings.h"

#include <optional>

#include "platform/BoundedJson.h"
#include "platform/Engine.h"
#include "platform/Log.h"

namespace quill::platform {

namespace {
// Identifiers, keys and hosts: a few kilobytes.
constexpr size_t kMaxBuildSettingsBytes = size_t{1} << 20;

std::optional<BuildSettings>& Installed() {
  static std::optional<BuildSettings> settings;
  return settings;
}
}  // namespace

BuildSettings BuildSettings::Load(const std::filesystem::path& file) {
  std::string why;
  std::optional<nlohmann::json> values = ReadBoundedJsonFile(file, kMaxBuildSettingsBytes, &why);
  if (!values) {
    // A "cannot read" reason already carries the path; the size, depth and syntax reasons do not,
    // so the file name is put in front of them.
    LogError("build settings: " + (why.starts_with("cannot read") ? why : file.string() + " is refused: " + why));
    return BuildSettings();
  }
  if (!values->is_object()) {
    LogError("build settings: " + file.string() + " is not a JSON object");
    return BuildSettings();
  }
  return BuildSettings(std::move(*values));
}

const BuildSettings& BuildSettings::Current() {
  auto& settings = Installed();
  if (!settings) {
    const Engine* engine = Engine::CurrentOrNull();
    // The slot is filled even when no engine runs, and then keeps the empty settings until Install
    // replaces them. Create the engine before the first call.
    settings = engine != nullptr
                   ? Load(engine->GetPaths().packagedRoot / kBuildSettingsFileName)
                   : BuildSettings();
  }
  return *settings;
}

void BuildSettings::Install(BuildSettings settings) { Installed() = std::move(settings); }

// Takes one part per turn: "ads.appKey" looks up "ads", then "appKey" inside it. An empty key
// gives the root, and a member whose own name contains a dot cannot be reached.
const nlohmann::json* BuildSettings::Find(std::string_view key) const {
  const nlohmann::json* node = &values_;
  while (!key.empty()) {
    const size_t dot = key.find('.');
    const std::string part(key.substr(0, dot));
    key = dot == std::string_view::npos ? std::string_view() : key.substr(dot + 1);
    if (!node->is_object()) return nullptr;
    auto it = node->find(part);
    if (it == node->end()) return nullptr;
    node = &*it;
  }
  return node;
}

std::string BuildSettings::GetString(std::string_view key, std::string_view fallback) const {
  const nlohmann::json* value = Find(key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string(fallback);
}

std::vector<std::string> BuildSettings::GetStrings(std::string_view key) const {
  const nlohmann::json* value = Find(key);
  std::vector<std::string> texts;
  if (value == nullptr) return texts;
  if (value->is_string()) texts.push_back(value->get<std::string>());
  if (value->is_array()) {
    for (const auto& item : *value) {
      if (item.is_string()) texts.push_back(item.get<std::string>());
    }
  }
  return texts;
}

int64_t BuildSettings::GetInt(std::string_view key, int64_t fallback) const {
  const nlohmann::json* value = Find(key);
  // Numbers are not converted: 3 is accepted, while 3.0 or "3" gives the fallback.
  return value != nullptr && value->is_number_integer() ? value->get<int64_t>() : fallback;
}

bool BuildSettings::GetBool(std::string_view key, bool fallback) const {
  const nlohmann::json* value = Find(key);
  return value != nullptr && value->is_boolean() ? value->get<bool>() : fallback;
}

}  // namespace quill::platform
