#pragma once
// The build settings a package carries (build_settings.json in the packaged root), written by
// `quill-pack build --out` from
//   1. a settings file: --build-settings FILE, else build_settings.json in the authoring folder;
//   2. --setting KEY=VALUE, a dotted key (update.developmentRoot) and a JSON value or a text;
//   3. the signing key: update.manifestPublicKey is the public half of --sign KEY.
// Checked before anything is written: the file is a JSON object the shell reads (1 MiB, 64
// levels at most), every dotted key names objects on its way, and a manifest key the settings
// already carry matches the signing key (else devices would refuse every manifest).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/bundle/BundleResult.h"

namespace quill::pack {

class SigningKey;

struct SettingsSources {
  std::optional<std::filesystem::path> file;
  std::vector<std::string> assignments;  // KEY=VALUE
};

// The settings' text, or nullopt when there is nothing to write (no file and no assignment): a
// package's own build_settings.json is then left as it is.
platform::BundleResult<std::optional<std::string>> ComposeBuildSettings(const SettingsSources& sources,
                                                                        const SigningKey* key);

}  // namespace quill::pack
