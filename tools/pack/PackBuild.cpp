#include "pack/PackBuild.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "assetbundles/BundleNaming.h"
#include "pack/ModuleBuild.h"
#include "pack/Patches.h"
#include "pack/PackFiles.h"
#include "pack/Publishing.h"
#include "pack/ServiceFiles.h"
#include "pack/SigningKey.h"
#include "platform/bundle/BundleFormat.h"

namespace quill::pack {

namespace fs = std::filesystem;
using platform::BundleError;
using platform::BundleErrorKind;
using platform::BundleResult;
using platform::BundleStatus;
using platform::MakeBundleError;

namespace {

constexpr const char* kSizeListFileName = "assetbundls_size.bytes";
constexpr const char* kPlatformFolder = "Android";

BundleError Usage(std::string message) { return MakeBundleError(BundleErrorKind::BadFormat, std::move(message)); }

// A name used as one path component (module, version): no "/", nothing unsafe, no line breaks.
bool IsSafeComponent(const std::string& name) {
  return platform::IsSafeRelativePath(name) && name.find_first_of("/,\r\n\t ") == std::string::npos;
}

BundleResult<std::vector<std::string>> ModulesToBuild(const BuildOptions& options, const fs::path& packageDir) {
  std::vector<std::string> modules = options.modules;
  if (modules.empty()) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(packageDir, ec)) {
      std::string name = entry.path().filename().string();
      if (entry.is_directory() && !name.starts_with(".")) modules.push_back(name);
    }
    if (ec) return Usage("cannot list " + packageDir.string() + ": " + ec.message());
    std::sort(modules.begin(), modules.end());
  }
  if (modules.empty()) return Usage("no module folders under " + packageDir.string());
  for (const std::string& module : modules) {
    if (!IsSafeComponent(module)) return Usage("module name not allowed: \"" + module + "\"");
  }
  return modules;
}

std::string VersionOf(const BuildOptions& options, const std::string& module) {
  auto it = options.moduleVersions.find(module);
  return it != options.moduleVersions.end() ? it->second : options.resVersion;
}

// A version as the shell compares it, and safe as a folder or file name part.
bool IsVersion(const std::string& text) { return IsSafeComponent(text) && ParseVersion(text); }

BundleStatus CheckOptions(const BuildOptions& options, const std::vector<std::string>& modules) {
  if (!options.packageRoot && !options.serverRoot) return Usage("give --out and/or --server-root");
  for (const std::string& module : modules) {
    if (!IsVersion(VersionOf(options, module))) {
      return Usage("resource version of " + module + " missing or not three dot-separated numbers: \"" +
                   VersionOf(options, module) + "\" (--res-version, --module-version)");
    }
  }
  const bool hall = std::find(modules.begin(), modules.end(), AssetsHallFolderName) != modules.end();
  if ((options.serverRoot || (hall && options.packageRoot)) && !IsVersion(options.appVersion)) {
    return Usage("application version missing or not three dot-separated numbers: \"" +
                 options.appVersion + "\" (--app-version)");
  }
  if (hall && (options.channel.empty() || options.channel.find_first_of("\r\n") != std::string::npos)) {
    return Usage("channel name not allowed (--channel)");
  }
  return {};
}

BundleStatus WriteBundles(const fs::path& dir, const BuiltModule& built) {
  for (const BuiltBundle& bundle : built.bundles) {
    if (auto s = WriteFileAtomic(dir / bundle.name, bundle.bytes); !s) return s;
  }
  if (auto s = WriteFileAtomic(dir / ModuleFolderName(built.module), built.manifestBundle); !s) return s;
  return WriteTextAtomic(dir / kSizeListFileName, built.sizeList);
}

fs::path StagingFor(const fs::path& target) {
  return target.parent_path() / ("." + target.filename().string() + ".staging");
}

BundleStatus WritePackage(const BuildOptions& options, const BuiltModule& built) {
  const fs::path target = *options.packageRoot / ModuleFolderName(built.module);
  const fs::path stage = StagingFor(target);
  std::error_code ec;
  fs::remove_all(stage, ec);
  if (auto s = WriteBundles(stage, built); !s) return s;
  if (auto s = WriteTextAtomic(stage / "res_version.bytes", VersionOf(options, built.module)); !s) return s;
  if (built.module == AssetsHallFolderName) {
    if (auto s = WriteTextAtomic(stage / "app_version.bytes", options.appVersion); !s) return s;
    if (auto s = WriteTextAtomic(stage / "channel_name.bytes", options.channel); !s) return s;
  }
  return ReplaceDirectory(stage, target);
}

BundleStatus WriteServer(const BuildOptions& options, const BuiltModule& built, const PatchSet& patches,
                         const SigningKey* key) {
  const std::string folder = std::string(kPlatformFolder) + "/" + built.module + "/" + VersionOf(options, built.module);
  const fs::path target = *options.serverRoot / folder;
  const fs::path stage = StagingFor(target);
  std::error_code ec;
  fs::remove_all(stage, ec);
  if (auto s = WriteBundles(stage, built); !s) return s;
  for (const PatchFile& patch : patches.files) {
    if (auto s = WriteFileAtomic(stage / patch.name, patch.bytes); !s) return s;
  }
  if (auto s = WriteServiceFile(stage / kSizeListFileName, folder + "/" + kSizeListFileName,
                                AsBytes(built.sizeList), key);
      !s) {
    return s;
  }
  return ReplaceDirectory(stage, target);
}

BundleResult<std::unique_ptr<SigningKey>> LoadKey(const BuildOptions& options) {
  if (!options.signingKey) return std::unique_ptr<SigningKey>();
  auto key = SigningKey::ReadPem(*options.signingKey);
  if (!key) return key.Error();
  return std::make_unique<SigningKey>(std::move(*key));
}

using PublishedModules = std::map<std::string, std::optional<PublishedModule>>;

// Every module's published version, checked against the one to publish before anything is written.
BundleResult<PublishedModules> CheckServer(const BuildOptions& options,
                                           const std::vector<std::string>& modules) {
  PublishedModules published;
  if (!options.serverRoot) return published;
  const PublishPolicy policy{options.force, options.allowDowngrade};
  for (const std::string& module : modules) {
    auto current = ReadPublished(*options.serverRoot, options.appVersion, module);
    if (!current) return current.Error();
    const std::string version = VersionOf(options, module);
    std::error_code ec;
    const bool onServer =
        fs::exists(*options.serverRoot / kPlatformFolder / module / version, ec);
    if (auto status = CheckPublish(module, version, *current, onServer, policy); !status) {
      return status.Error();
    }
    published[module] = std::move(*current);
  }
  return published;
}

BundleStatus BuildOne(const BuildOptions& options, const std::string& module, const SigningKey* key,
                      const fs::path& packageDir, const PublishedModules& published,
                      BuildReport& report) {
  const platform::ManifestVersions versions{VersionOf(options, module), options.appVersion};
  auto built = BuildModule({module, packageDir / module, options.compression, key, versions});
  if (!built) return built.Error();
  for (const std::string& warning : built->warnings) report.warnings.push_back(warning);
  PatchSet patches;
  if (options.serverRoot && options.patchVersions > 0) {
    auto made = MakePatches(*options.serverRoot, versions.resVersion, options.patchVersions, *built);
    if (!made) return made.Error();
    patches = std::move(*made);
    for (const std::string& warning : patches.warnings) report.warnings.push_back(warning);
    if (!patches.files.empty()) {
      auto manifestBundle = EncodeManifestBundle(*built, key, versions);
      if (!manifestBundle) return manifestBundle.Error();
      built->manifestBundle = std::move(*manifestBundle);
    }
  }
  if (options.packageRoot) {
    if (auto s = WritePackage(options, *built); !s) return s;
  }
  if (options.serverRoot) {
    if (auto s = WriteServer(options, *built, patches, key); !s) return s;
  }
  report.lines.push_back(module + " " + VersionOf(options, module) + ": " +
                         std::to_string(built->bundles.size()) + " bundles" + (key ? ", signed" : ""));
  if (!patches.files.empty()) {
    std::string from;
    for (const std::string& base : patches.bases) from += (from.empty() ? "" : ", ") + base;
    report.lines.push_back("  " + std::to_string(patches.files.size()) + " patches from " + from);
  }
  if (auto it = published.find(module); it != published.end()) {
    for (std::string& line : DescribeChanges(it->second, built->manifest)) {
      report.lines.push_back(std::move(line));
    }
  }
  return {};
}

}  // namespace

BundleResult<BuildReport> RunBuild(const BuildOptions& options) {
  const fs::path packageDir = options.assetsRoot / AssetsFolderName;
  if (!fs::is_directory(packageDir)) return Usage("no folder " + packageDir.string());
  auto modules = ModulesToBuild(options, packageDir);
  if (!modules) return modules.Error();
  if (auto status = CheckOptions(options, *modules); !status) return status.Error();
  auto published = CheckServer(options, *modules);
  if (!published) return published.Error();
  auto key = LoadKey(options);
  if (!key) return key.Error();
  BuildReport report;
  ServerListUpdate update{options.appVersion, {}, options.serverList};
  for (const std::string& module : *modules) {
    if (auto status = BuildOne(options, module, key->get(), packageDir, *published, report); !status) {
      return status.Error();
    }
    update.moduleVersions[module] = VersionOf(options, module);
  }
  if (!*key) {
    report.warnings.push_back(
        "the manifests are not signed (no --sign KEY): the shell refuses unsigned content from the "
        "update service unless its build settings set update.acceptUnsignedManifests");
  }
  // Staged versions wait on the server for `quill-pack release promote`.
  if (options.stage) update.moduleVersions.clear();
  if (options.serverRoot) {
    // Last of all, once every file it names is in place.
    const fs::path list = ServerListPath(*options.serverRoot, options.appVersion);
    auto text = MergeServerList(list, update);
    if (!text) return text.Error();
    const std::string servicePath = fs::relative(list, *options.serverRoot).generic_string();
    if (auto status = WriteServiceFile(list, servicePath, AsBytes(*text), key->get()); !status) {
      return status.Error();
    }
  }
  return report;
}

}  // namespace quill::pack
