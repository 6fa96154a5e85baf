#pragma once
// Builds one module in memory: its bundles, the asset path map bundle, the manifest (signed when a
// key is given) inside the manifest bundle, and the size list. Writing the results to the package
// and server folders is PackBuild's job.
//
// Every texture, WAV and prefab is decoded once here with the runtime's own decoders, so content
// the shell could not load never leaves the pipeline. A prefab string that names another asset of
// the module (by package path or engine asset name) makes the prefab's bundle depend on that
// asset's bundle.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/bundle/BundleFormat.h"
#include "platform/bundle/BundleManifest.h"
#include "platform/bundle/ManifestWriter.h"
#include "platform/bundle/BundleResult.h"

namespace quill::pack {

class SigningKey;

// A line on what a build is doing, and whether it is detail (each bundle) rather than a step.
using BuildProgress = std::function<void(const std::string& line, bool detail)>;

struct ModuleBuildOptions {
  std::string module;
  std::filesystem::path moduleDir;
  platform::Compression compression = platform::Compression::Zstd;
  const SigningKey* signingKey = nullptr;  // not owned; null: unsigned manifest
  platform::ManifestVersions versions;     // what the manifest says it was built for
  // False: scripts are packed as they are, compiled or not (the development loop runs them and
  // reports their errors as the shell reports any script error).
  bool checkScripts = true;
  // Told of the build's steps as they happen (see BuildProgress); may be empty. Bundles are
  // reported as they are done, which is not always in name order.
  BuildProgress progress;
  unsigned threads = 0;  // that compress the bundles; 0: one per core
  // The newest bundle format to write (platform/bundle/BundleFormat.h): 1, the default, keeps every
  // asset one frame, which every shell reads; 2 cuts large compressed assets into frames, for
  // content that reaches only shells that read format 2.
  uint16_t bundleFormat = platform::bundle_format::kSingleFrameVersion;
};

struct BuiltBundle {
  std::string name;  // "hall/lua.assetbundle"
  std::vector<uint8_t> bytes;
};

struct BuiltModule {
  std::string module;
  std::vector<BuiltBundle> bundles;  // manifest order: sorted by name, map bundle included
  std::vector<platform::ManifestEntry> manifest;
  std::vector<uint8_t> manifestBundle;  // the file <Module>_AB
  std::string assetsMap;                // text of AssetsMap.bytes
  std::string sizeList;                 // text of assetbundls_size.bytes
  std::vector<std::string> warnings;
};

platform::BundleResult<BuiltModule> BuildModule(const ModuleBuildOptions& options);

// The manifest bundle of `built.manifest` as it stands (BuildModule calls it; a build that adds
// patches to the entries calls it again).
platform::BundleResult<std::vector<uint8_t>> EncodeManifestBundle(const BuiltModule& built,
                                                                  const SigningKey* key,
                                                                  const platform::ManifestVersions& versions);

// "<Module>_AB"
std::string ModuleFolderName(const std::string& module);

}  // namespace quill::pack
