/*
 * Builds the text of the build settings by layering sources on one JSON object: the file's
 * content, then the assignments, then the signing key's public half. Each step edits that object
 * in place, and the first error ends the run with no text returned. The key comes last so that its
 * check also covers a manifest key set by an assignment.
 */
#include "pack/PackSettings.h"

#include <nlohmann/json.hpp>

#include "pack/PackFiles.h"
#include "pack/SigningKey.h"
#include "platform/BoundedJson.h"

namespace quill::pack {

namespace {

using nlohmann::json;

constexpr size_t kMaxSettingsBytes = size_t{1} << 20;  // what the shell reads

platform::BundleError SettingsError(std::string message) {
  return platform::MakeBundleError(platform::BundleErrorKind::BadFormat, std::move(message));
}

// Sets the dotted `key` of `settings` to `value`, making the objects on its way.
platform::BundleStatus Assign(json& settings, const std::string& key, json value) {
  // For update.host on an empty object, the first pass creates "update" and steps into it, and the
  // second stores the value under "host".
  json* at = &settings;
  size_t from = 0;
  for (;;) {
    const size_t dot = key.find('.', from);
    const std::string part = key.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    // Catches "a..b", ".a" and "a." alike, since each yields an empty part.
    if (part.empty()) return SettingsError("--setting: '" + key + "' is no dotted key (like update.host)");
    if (!at->is_object()) return SettingsError("--setting " + key + ": '" + part + "' is inside a value that is not an object");
    if (dot == std::string::npos) {
      (*at)[part] = std::move(value);
      return {};
    }
    at = &(*at)[part];
    // Indexing a missing key inserts null, which becomes an object here; an explicit null on the
    // way is replaced too.
    if (at->is_null()) *at = json::object();
    from = dot + 1;
  }
}

platform::BundleStatus ApplyAssignment(json& settings, const std::string& assignment) {
  // Splits at the first '=', so the value may itself contain more of them.
  const size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) {
    return SettingsError("--setting wants KEY=VALUE, not '" + assignment + "'");
  }
  const std::string text = assignment.substr(eq + 1);
  // A JSON value (a number, true, a list) as written; anything else is a text.
  std::optional<json> value = platform::ParseBoundedJson(text, kMaxSettingsBytes);
  // So x=8 stores a number, x=abc a text, and x="8" with its quotes the text 8.
  return Assign(settings, assignment.substr(0, eq), value ? std::move(*value) : json(text));
}

platform::BundleStatus SetManifestKey(json& settings, const SigningKey& key) {
  const std::string hex = key.PublicKeyHex();
  json& update = settings["update"];
  if (update.is_null()) update = json::object();
  if (!update.is_object()) return SettingsError("the build settings' \"update\" is not an object");
  // The comparison is of exact text, so the same key in other letter case is refused as well.
  if (auto it = update.find("manifestPublicKey"); it != update.end() && *it != hex) {
    return SettingsError("the build settings' update.manifestPublicKey is not the public key of --sign "
                         "(devices would refuse every manifest): remove it, quill-pack writes it");
  }
  update["manifestPublicKey"] = hex;
  return {};
}

}  // namespace

platform::BundleResult<std::optional<std::string>> ComposeBuildSettings(const SettingsSources& sources,
                                                                        const SigningKey* key) {
  // A signing key alone does not cause settings to be written.
  if (!sources.file && sources.assignments.empty()) return std::optional<std::string>();
  // 1. The file.
  json settings = json::object();
  if (sources.file) {
    std::string why;
    std::optional<json> read = platform::ReadBoundedJsonFile(*sources.file, kMaxSettingsBytes, &why);
    if (!read) return SettingsError("build settings " + sources.file->string() + ": " + why);
    if (!read->is_object()) return SettingsError("build settings " + sources.file->string() + ": not a JSON object");
    settings = std::move(*read);
  }
  // 2. The assignments, in order.
  for (const std::string& assignment : sources.assignments) {
    // A later assignment to the same key overwrites the earlier one.
    if (auto status = ApplyAssignment(settings, assignment); !status) return status.Error();
  }
  // 3. The manifest key.
  if (key != nullptr) {
    if (auto status = SetManifestKey(settings, *key); !status) return status.Error();
  }
  return std::optional<std::string>(settings.dump(2) + "\n");
}

}  // namespace quill::pack
