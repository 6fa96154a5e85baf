#pragma once
// `quill-pack build`: turns Assets/AssetsPackage/<Module>/... into
//   <package root>/<Module>_AB/            bundles, <Module>_AB (manifest bundle), the asset path
//                                           map bundle, res_version.bytes, assetbundls_size.bytes,
//                                           and for Hall app_version.bytes and channel_name.bytes
//   <server root>/Android/<Module>/<resVersion>/   <Module>_AB, bundles, assetbundls_size.bytes
//   <server root>/version/version_android_<appVersion>.json   (merged, see ServerList.h)
// With a server root holding earlier versions of a module, every changed bundle gets patches from
// the newest `patchVersions` of them (see Patches.h), listed in its manifest entry.
// With a signing key the manifests are signed (and name their module, resource version and
// application version), and the size list and server list on the server get a detached signature
// beside them (<file>.sig, see platform/bundle/DetachedSignature.h).
// Each output folder is assembled beside its place and swapped in whole, so it never mixes two
// builds. The same inputs give byte-identical files.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pack/ModuleBuild.h"
#include "pack/ServerList.h"
#include "platform/bundle/BundleFormat.h"
#include "platform/bundle/BundleResult.h"

namespace quill::pack {

struct BuildOptions {
  std::filesystem::path assetsRoot;  // the folder that holds AssetsPackage/, or the modules themselves
  std::vector<std::string> modules;  // empty: every module folder
  std::optional<std::filesystem::path> packageRoot;
  std::optional<std::filesystem::path> serverRoot;
  std::string resVersion;                             // default for every module
  std::map<std::string, std::string> moduleVersions;  // per-module override
  std::string appVersion;                             // Hall's stamp and the server list name
  std::string channel = "Default";                    // Hall's channel stamp
  platform::Compression compression = platform::Compression::Zstd;
  std::optional<std::filesystem::path> signingKey;    // PEM private key: sign the manifests
  ServerListFields serverList;
  bool force = false;           // replace a version already on the server
  bool allowDowngrade = false;  // publish a version lower than the server's
  bool stage = false;           // put the versions on the server without publishing them
  int patchVersions = 3;        // patches from this many earlier versions on the server (0: none)
  bool publishUnsigned = false;  // without a key, replace a signed server list with an unsigned one
  std::optional<RolloutChoice> rollout;  // what a Hall build does to a rollout in progress
  // The package's build_settings.json (see PackSettings.h): this file, else the authoring
  // folder's build_settings.json, with these KEY=VALUE settings and the signing key's public half.
  std::optional<std::filesystem::path> buildSettings;
  std::vector<std::string> settings;
  BuildProgress progress;  // told of each step as it happens (see ModuleBuild.h); may be empty
  unsigned threads = 0;    // that compress bundles and patches; 0: one per core
  uint16_t bundleFormat = platform::bundle_format::kSingleFrameVersion;  // see ModuleBuildOptions
};

// Versions (resource and application) are three or more dot-separated numbers. With a server root,
// these are refused before anything is written:
//   - a version already on the server or lower than the published one (see PublishPolicy), and a
//     forced rebuild of a version devices were offered that changes its bundles (CheckInPlace);
//   - a build without a key over a signed server list, unless `publishUnsigned`;
//   - a Hall build that publishes while the list holds a rollout, unless `rollout` says whether it
//     ends the rollout or carries it.
// A `moduleVersions` name that is not a module of the build is refused too. Each module's line
// is followed by what changed against the published version, and each build that publishes adds
// its step to the release history (ReleaseHistory.h).
struct BuildReport {
  std::vector<std::string> lines;     // per module written: its line, then its changes
  std::vector<std::string> warnings;
};

platform::BundleResult<BuildReport> RunBuild(const BuildOptions& options);

}  // namespace quill::pack
