#pragma once
// `quill-pack verify --package DIR --server DIR`: what a shell built from the package would meet on
// the update service, checked before the service publishes it. For the package's application
// version (its Hall app_version.bytes) and its key (update.manifestPublicKey of its
// build_settings.json):
//   - the server list exists, is a JSON object and its detached signatures verify;
//   - the list's app_version lets the package through (it is no newer application version, which
//     would send the device to a package download instead);
//   - a rollout's candidate is not older than the published version (its devices would get the
//     older version and stay there);
//   - for Hall's published resource version, a rollout's candidate and each sub-game the list names
//     ("games"): the manifest is signed by the key, is that module's and names that version and the
//     package's application version; every bundle it lists exists with its size and SHA-256; every
//     patch it lists exists with its size and SHA-256 and rebuilds the bundle exactly from its base
//     (VerifyPatches.h); the size list is signed; every script in the bundles compiles;
//   - the package's own module folders: every listed bundle is there as listed and its scripts
//     compile.
// Each failing check is one line naming what fails.
#include <filesystem>
#include <string>
#include <vector>

namespace quill::pack {

struct VerifyOptions {
  std::filesystem::path packageRoot;
  std::filesystem::path serverRoot;
};

struct VerifyReport {
  std::vector<std::string> checked;   // what passed, one line each
  std::vector<std::string> failures;  // what failed, one line each
};

VerifyReport RunVerify(const VerifyOptions& options);

}  // namespace quill::pack
