/*
 * Builds the chosen modules in memory, then writes them as package folders, server folders or
 * both. RunBuild checks the options and the server's state first, has BuildOne make each module
 * with its patches, and lets WriteOne put folders in place only after every module has succeeded.
 * PublishList comes last, because the server list is what points devices at the new versions.
 * CheckServer reads ServerState once, and the later steps use it as the picture from before the
 * build. Each step returns an error result, and the first one ends the run.
 */
#include "pack/PackBuild.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>

#include "assetbundles/BundleNaming.h"
#include "pack/ModuleBuild.h"
#include "pack/Patches.h"
#include "pack/PackFiles.h"
#include "pack/PackSettings.h"
#include "pack/Publishing.h"
#include "pack/ReleaseHistory.h"
#include "pack/ServiceFiles.h"
#include "pack/SigningKey.h"
#include "platform/BuildSettings.h"
#include "platform/bundle/BundleFormat.h"

namespace quill::pack {

namespace fs = std::filesystem;
using platform::BundleError;
using platform::BundleErrorKind;
using platform::BundleResult;
using platform::BundleStatus;
using platform::MakeBundleError;

namespace {

// Spelled as the file is on disk; the package and the server folder both take the name from here.
constexpr const char* kSizeListFileName = "assetbundls_size.bytes";
constexpr const char* kPlatformFolder = "Android";

BundleError Usage(std::string message) { return MakeBundleError(BundleErrorKind::BadFormat, std::move(message)); }

// A name used as one path component (module, version): no "/", nothing unsafe, no line breaks.
bool IsSafeComponent(const std::string& name) {
  // The extra characters narrow a relative path to one component: "Hall/UI" is refused here even
  // where the path check accepts it.
  return platform::IsSafeRelativePath(name) && name.find_first_of("/,\r\n\t ") == std::string::npos;
}

// Every module folder of the authoring tree, sorted.
BundleResult<std::vector<std::string>> ModuleFolders(const fs::path& packageDir) {
  std::vector<std::string> modules;
  std::error_code ec;
  // If the folder cannot be opened, the iterator starts at its end, the body never runs and ec is
  // tested after the loop. Loose files and folders with a leading dot are not modules.
  for (const auto& entry : fs::directory_iterator(packageDir, ec)) {
    std::string name = entry.path().filename().string();
    if (entry.is_directory() && !name.starts_with(".")) modules.push_back(name);
  }
  if (ec) return Usage("cannot list " + packageDir.string() + ": " + ec.message());
  // Directory iteration has no defined order; sorting keeps the build order and the report the
  // same on every machine.
  std::sort(modules.begin(), modules.end());
  return modules;
}

// The authoring folder's modules: below AssetsPackage/ when it has one, else the folder's own
// module folders (Hall/, ...), as `quill dev` takes them.
fs::path ModulesFolderOf(const fs::path& assetsRoot) {
  std::error_code ec;
  const fs::path nested = assetsRoot / AssetsFolderName;
  return fs::is_directory(nested, ec) ? nested : assetsRoot;
}

// The settings file named, else the authoring folder's own.
SettingsSources SettingsOf(const BuildOptions& options) {
  // A file named in the options wins. The authoring folder's file is taken only if it exists, so
  // the field may stay empty, which is no error.
  SettingsSources sources{options.buildSettings, options.settings};
  const fs::path own = options.assetsRoot / platform::kBuildSettingsFileName;
  std::error_code ec;
  if (!sources.file && fs::is_regular_file(own, ec)) sources.file = own;
  return sources;
}

BundleResult<std::vector<std::string>> ModulesToBuild(const BuildOptions& options,
                                                      const std::vector<std::string>& folders,
                                                      const fs::path& packageDir) {
  // An empty selection means every folder. Names found on disk go through the same check as names
  // given by the user, since both become parts of output paths.
  std::vector<std::string> modules = options.modules.empty() ? folders : options.modules;
  if (modules.empty()) return Usage("no module folders under " + packageDir.string());
  for (const std::string& module : modules) {
    if (!IsSafeComponent(module)) return Usage("module name not allowed: \"" + module + "\"");
  }
  return modules;
}

std::string VersionOf(const BuildOptions& options, const std::string& module) {
  // With resVersion 1.2.0 and an override of 1.3.0 for Hall, Hall gets 1.3.0 and every other
  // module 1.2.0. Stamps, folder names, manifests and the server list all ask here, which keeps
  // them in agreement. The result can be empty until CheckOptions has passed.
  auto it = options.moduleVersions.find(module);
  return it != options.moduleVersions.end() ? it->second : options.resVersion;
}

// A version as the shell compares it, and safe as a folder or file name part.
bool IsVersion(const std::string& text) { return IsSafeComponent(text) && ParseVersion(text); }

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// `folders`: the module folders of the authoring tree, which --module-version must name.
BundleStatus CheckOptions(const BuildOptions& options, const std::vector<std::string>& modules,
                          const std::vector<std::string>& folders) {
  if (!options.packageRoot && !options.serverRoot) return Usage("give --out and/or --server-root");
  // VersionOf looks up only the modules being built, so a mistyped name would otherwise be ignored
  // and the module would quietly get the default version.
  for (const auto& [module, version] : options.moduleVersions) {
    if (std::find(folders.begin(), folders.end(), module) == folders.end()) {
      return Usage("--module-version " + module + ": there is no module " + module + " (modules: " +
                   Joined(folders) + ")");
    }
  }
  for (const std::string& module : modules) {
    if (!IsVersion(VersionOf(options, module))) {
      return Usage("resource version of " + module + " missing or not three dot-separated numbers: \"" +
                   VersionOf(options, module) + "\" (--res-version, --module-version)");
    }
  }
  const bool hall = std::find(modules.begin(), modules.end(), AssetsHallFolderName) != modules.end();
  // The application version names the server list and is stamped into a packaged Hall. A package
  // without Hall uses it for neither, so there it may be left out.
  if ((options.serverRoot || (hall && options.packageRoot)) && !IsVersion(options.appVersion)) {
    return Usage("application version missing or not three dot-separated numbers: \"" +
                 options.appVersion + "\" (--app-version)");
  }
  // The channel is stamped as a text file for Hall alone, hence no check for other modules.
  if (hall && (options.channel.empty() || options.channel.find_first_of("\r\n") != std::string::npos)) {
    return Usage("channel name not allowed (--channel)");
  }
  return {};
}

// Writes the files that the package and the server folder have in common. The callers pass a
// staging folder, so stopping at the first failure leaves the folder in use untouched.
BundleStatus WriteBundles(const fs::path& dir, const BuiltModule& built) {
  for (const BuiltBundle& bundle : built.bundles) {
    if (auto s = WriteFileAtomic(dir / bundle.name, bundle.bytes); !s) return s;
  }
  if (auto s = WriteFileAtomic(dir / ModuleFolderName(built.module), built.manifestBundle); !s) return s;
  return WriteTextAtomic(dir / kSizeListFileName, built.sizeList);
}

fs::path StagingFor(const fs::path& target) {
  // out/Hall_AB is staged in out/.Hall_AB.staging. A sibling normally shares the target's file
  // system, which a rename needs, and filename() keeps a version's dots: 1.2.0 becomes
  // .1.2.0.staging.
  return target.parent_path() / ("." + target.filename().string() + ".staging");
}

BundleStatus WritePackage(const BuildOptions& options, const BuiltModule& built) {
  const fs::path target = *options.packageRoot / ModuleFolderName(built.module);
  const fs::path stage = StagingFor(target);
  std::error_code ec;
  // Clears what an interrupted build may have left; stale bundles would otherwise be swapped in
  // along with the new ones.
  fs::remove_all(stage, ec);
  if (auto s = WriteBundles(stage, built); !s) return s;
  if (auto s = WriteTextAtomic(stage / "res_version.bytes", VersionOf(options, built.module)); !s) return s;
  // Only Hall carries the stamps that belong to the application as a whole; the other modules have
  // just their resource version.
  if (built.module == AssetsHallFolderName) {
    if (auto s = WriteTextAtomic(stage / "app_version.bytes", options.appVersion); !s) return s;
    if (auto s = WriteTextAtomic(stage / "channel_name.bytes", options.channel); !s) return s;
  }
  return ReplaceDirectory(stage, target);
}

BundleStatus WriteServer(const BuildOptions& options, const BuiltModule& built, const PatchSet& patches,
                         const SigningKey* key) {
  // Used both as the place below the server root and as the path handed to WriteServiceFile, so
  // the two cannot drift apart.
  const std::string folder = std::string(kPlatformFolder) + "/" + built.module + "/" + VersionOf(options, built.module);
  const fs::path target = *options.serverRoot / folder;
  const fs::path stage = StagingFor(target);
  std::error_code ec;
  fs::remove_all(stage, ec);
  if (auto s = WriteBundles(stage, built); !s) return s;
  for (const PatchFile& patch : patches.files) {
    if (auto s = WriteFileAtomic(stage / patch.name, patch.bytes); !s) return s;
  }
  // WriteBundles has already put the plain size list here; this writes the same bytes again
  // together with the key. The file lies in the staging folder, but the path passed is the one it
  // has after the swap, such as Android/Hall/1.2.0/assetbundls_size.bytes.
  if (auto s = WriteServiceFile(stage / kSizeListFileName, folder + "/" + kSizeListFileName,
                                AsBytes(built.sizeList), key);
      !s) {
    return s;
  }
  return ReplaceDirectory(stage, target);
}

BundleResult<std::unique_ptr<SigningKey>> LoadKey(const BuildOptions& options) {
  // No key is a success holding a null pointer, so callers pass get() on and a null key means an
  // unsigned build. A key that was named but cannot be read is an error and never falls back to
  // unsigned.
  if (!options.signingKey) return std::unique_ptr<SigningKey>();
  auto key = SigningKey::ReadPem(*options.signingKey);
  if (!key) return key.Error();
  return std::make_unique<SigningKey>(std::move(*key));
}

// What the server holds before the build, read and checked before anything is written.
struct ServerState {
  // After CheckServer with a server root there is an entry for each module built, empty if the
  // server publishes none. Without a server root the map has no entries at all, so at() may be
  // used only on the server path.
  std::map<std::string, std::optional<PublishedModule>> published;  // per module built
  nlohmann::json history = nlohmann::json::array();
  std::optional<Rollout> rollout;  // Hall's rollout in progress
};

bool BuildsHall(const std::vector<std::string>& modules) {
  return std::find(modules.begin(), modules.end(), AssetsHallFolderName) != modules.end();
}

// A signed list is never replaced by an unsigned one unless asked for: every shell with a key
// would refuse it, and with it the update.
BundleStatus CheckSigning(const BuildOptions& options, const fs::path& list) {
  // Passes when the build has a key, when the user asked for an unsigned list, or when the list in
  // place carries no signature to lose.
  if (options.signingKey || options.publishUnsigned || !ServerListSigned(list)) return {};
  return Usage(list.string() +
               " is signed, and every device with a key would refuse the unsigned list that this build "
               "writes: give --sign KEY, or --unsigned to publish it unsigned all the same");
}

// A Hall build that publishes while a rollout runs must say what becomes of it: left alone, the
// rollout's older candidate would go on being offered in place of the new version.
BundleStatus CheckRollout(const BuildOptions& options, const std::vector<std::string>& modules,
                          const ServerState& state) {
  // Staging publishes no Hall version and so cannot collide with a rollout. Otherwise the check
  // fails only when a rollout runs, Hall is being built and no choice was given.
  if (options.stage || options.rollout || !state.rollout || !BuildsHall(modules)) return {};
  const std::string next = VersionOf(options, std::string(AssetsHallFolderName));
  return Usage(std::string(AssetsHallFolderName) + " " + state.rollout->version + " is rolling out to " +
               std::to_string(state.rollout->percent) + " % of the devices: give --rollout end (" + next +
               " goes to every device) or --rollout carry (" + next + " takes the rollout's place)");
}

BundleResult<ServerState> CheckServer(const BuildOptions& options, const std::vector<std::string>& modules) {
  ServerState state;
  // A package-only build has nothing to compare with, so the state stays empty and none of the
  // publishing checks apply.
  if (!options.serverRoot) return state;
  const fs::path listPath = ServerListPath(*options.serverRoot, options.appVersion);
  auto list = ReadServerList(listPath);
  if (!list) return list.Error();
  state.rollout = RolloutIn(*list);
  auto history = ReadReleaseHistory(*options.serverRoot, options.appVersion);
  if (!history) return history.Error();
  state.history = std::move(*history);
  const PublishPolicy policy{options.force, options.allowDowngrade};
  for (const std::string& module : modules) {
    auto current = ReadPublished(*options.serverRoot, options.appVersion, module);
    if (!current) return current.Error();
    const std::string version = VersionOf(options, module);
    std::error_code ec;
    // Looks at the folder and not at the list, so a version that was staged but never published
    // also counts as being on the server.
    const bool onServer = fs::exists(*options.serverRoot / kPlatformFolder / module / version, ec);
    if (auto status = CheckPublish(module, version, *current, onServer, policy); !status) {
      return status.Error();
    }
    // Moved only after CheckPublish has used it. The copy kept here is the version before this
    // build, which the report and the history need later.
    state.published[module] = std::move(*current);
  }
  if (auto status = CheckSigning(options, listPath); !status) return status.Error();
  if (auto status = CheckRollout(options, modules, state); !status) return status.Error();
  return state;
}

// Whether devices were ever offered `version` of `module`: at or below the published version, the
// rollout's candidate, or in the history.
bool DevicesWereOffered(const ServerState& state, const std::string& module, const std::string& version) {
  // Written so that equal versions count as offered. With 1.4.0 published, 1.3.0 and 1.4.0 return
  // true at once, while 1.5.0 goes on to the rollout and the history. at() throws for a module
  // that CheckServer has not recorded.
  if (const auto& published = state.published.at(module)) {
    const auto mine = ParseVersion(version);
    const auto theirs = ParseVersion(published->version);
    if (mine && theirs && !(*theirs < *mine)) return true;
  }
  if (module == AssetsHallFolderName && state.rollout && state.rollout->version == version) return true;
  return EverOffered(state.history, module, version);
}

// One module built in memory, with its patches, before anything is written.
struct ModuleOutput {
  BuiltModule built;
  PatchSet patches;
};

BundleResult<ModuleOutput> BuildOne(const BuildOptions& options, const std::string& module, const SigningKey* key,
                                    const fs::path& packageDir, BuildReport& report) {
  // The same pair goes into the first manifest and into the one encoded again below, so both name
  // the same versions.
  const platform::ManifestVersions versions{VersionOf(options, module), options.appVersion};
  auto built = BuildModule(
      {module, packageDir / module, options.compression, key, versions, true, options.progress, options.threads,
       options.bundleFormat});
  if (!built) return built.Error();
  // Warnings are copied before the module is moved into the output on the next step.
  for (const std::string& warning : built->warnings) report.warnings.push_back(warning);
  ModuleOutput output{std::move(*built), {}};
  // Patches start from versions on the server, so a package-only build has none to make.
  if (options.serverRoot && options.patchVersions > 0) {
    if (options.progress) options.progress("patching " + module + " from earlier versions on the server", false);
    auto made = MakePatches(*options.serverRoot, versions.resVersion,
                            PatchOptions{options.patchVersions, options.threads, options.progress}, output.built);
    if (!made) return made.Error();
    output.patches = std::move(*made);
    for (const std::string& warning : output.patches.warnings) report.warnings.push_back(warning);
    // The manifest bundle from BuildModule was encoded before any patch existed. Since patches are
    // listed in the manifest entries, it must be encoded, and signed if there is a key, once more;
    // with no patches the first encoding stands.
    if (!output.patches.files.empty()) {
      auto manifestBundle = EncodeManifestBundle(output.built, key, versions);
      if (!manifestBundle) return manifestBundle.Error();
      output.built.manifestBundle = std::move(*manifestBundle);
    }
  }
  return output;
}

// A forced rebuild of a version devices were offered keeps its bundles as they are.
BundleStatus CheckRebuild(const BuildOptions& options, const ServerState& state, const ModuleOutput& output) {
  const std::string& module = output.built.module;
  const std::string version = VersionOf(options, module);
  const fs::path manifest = *options.serverRoot / kPlatformFolder / module / version / ModuleFolderName(module);
  std::error_code ec;
  // With no earlier manifest in that folder there is nothing to keep. A version that was only
  // staged may change freely, because no device holds its bundles.
  if (!fs::exists(manifest, ec) || !DevicesWereOffered(state, module, version)) return {};
  auto replaced = ReadManifestEntries(manifest);
  // A manifest that cannot be read is passed on as empty instead of ending here, which leaves the
  // verdict to CheckInPlace.
  return CheckInPlace(module, version, replaced ? std::optional(std::move(*replaced)) : std::nullopt,
                      output.built.manifest);
}

BundleStatus WriteOne(const BuildOptions& options, const ModuleOutput& output, const SigningKey* key,
                      const ServerState& state, BuildReport& report) {
  const BuiltModule& built = output.built;
  if (options.progress) options.progress("writing " + built.module, false);
  // The two roots are independent: one module may go to the package, the server or both, from the
  // same built bytes.
  if (options.packageRoot) {
    if (auto s = WritePackage(options, built); !s) return s;
  }
  if (options.serverRoot) {
    if (auto s = WriteServer(options, built, output.patches, key); !s) return s;
  }
  report.lines.push_back(built.module + " " + VersionOf(options, built.module) + ": " +
                         std::to_string(built.bundles.size()) + " bundles" + (key ? ", signed" : ""));
  if (!output.patches.files.empty()) {
    report.lines.push_back("  " + std::to_string(output.patches.files.size()) + " patches from " +
                           Joined(output.patches.bases));
  }
  // The lookup finds nothing in a package-only build, so no changes are listed. With a server root
  // the comparison is with the version published before this build, not with the files just
  // written.
  if (auto it = state.published.find(built.module); it != state.published.end()) {
    for (std::string& line : DescribeChanges(it->second, built.manifest)) report.lines.push_back(std::move(line));
  }
  return {};
}

// The history entry of each module the build published, after the list.
BundleStatus RecordPublished(const BuildOptions& options, const ServerListUpdate& update, const ServerState& state) {
  // Read again after publishing, so that the entries record the res_version the merged list really
  // holds.
  auto list = ReadServerList(ServerListPath(*options.serverRoot, options.appVersion));
  if (!list) return list.Error();
  const auto hallNow = list->find("res_version");
  for (const auto& [module, version] : update.moduleVersions) {
    nlohmann::json entry{{"action", "build"}, {"version", version}, {"percent", 100}};
    const bool hall = module == AssetsHallFolderName;
    if (!hall) entry["module"] = module;
    // A Hall version that takes over a rollout reaches only that rollout's share: if 20 % were
    // being offered the old candidate, the entry says 20. Every other entry says 100.
    if (hall && update.rollout == RolloutChoice::Carry && state.rollout) entry["percent"] = state.rollout->percent;
    // The list read above already names the new version, so the previous one has to come from the
    // state taken before the build.
    if (const auto& published = state.published.at(module)) entry["previous"] = published->version;
    if (hallNow != list->end() && hallNow->is_string()) entry["res_version"] = *hallNow;
    if (auto s = AppendReleaseHistory(*options.serverRoot, options.appVersion, std::move(entry)); !s) return s;
  }
  return {};
}

// Last of all, once every file it names is in place: the list with its signatures, then the
// history.
BundleStatus PublishList(const BuildOptions& options, const ServerListUpdate& update, const SigningKey* key,
                         const ServerState& state) {
  const fs::path list = ServerListPath(*options.serverRoot, options.appVersion);
  // Merging starts from the list in place, so a build of one module need not restate the others.
  auto text = MergeServerList(list, update);
  if (!text) return text.Error();
  // Relative to the server root and with forward slashes on every platform, for instance
  // version/version_android_1.0.0.json.
  const std::string servicePath = fs::relative(list, *options.serverRoot).generic_string();
  if (auto status = WriteServiceFile(list, servicePath, AsBytes(*text), key); !status) return status;
  return RecordPublished(options, update, state);
}

}  // namespace

BundleResult<BuildReport> RunBuild(const BuildOptions& options) {
  // 1. The modules and the options.
  const fs::path packageDir = ModulesFolderOf(options.assetsRoot);
  auto folders = ModuleFolders(packageDir);
  if (!folders) return folders.Error();
  auto modules = ModulesToBuild(options, *folders, packageDir);
  if (!modules) return modules.Error();
  if (auto status = CheckOptions(options, *modules, *folders); !status) return status.Error();
  // 2. What the server holds, checked against what this build publishes.
  auto state = CheckServer(options, *modules);
  if (!state) return state.Error();
  // The key and the settings are read before any module is built, so a bad file ends the run
  // before the slow work and before anything is written.
  auto key = LoadKey(options);
  if (!key) return key.Error();
  auto settings = ComposeBuildSettings(SettingsOf(options), key->get());
  if (!settings) return settings.Error();
  // 3. Every module in memory; a version devices were offered keeps its bundles.
  BuildReport report;
  // Everything is held in memory until the last module is built: if the third of three fails,
  // neither root has changed. The price is memory for all modules at once.
  std::vector<ModuleOutput> outputs;
  for (const std::string& module : *modules) {
    auto output = BuildOne(options, module, key->get(), packageDir, report);
    if (!output) return output.Error();
    if (options.serverRoot) {
      if (auto status = CheckRebuild(options, *state, *output); !status) return status.Error();
    }
    outputs.push_back(std::move(*output));
  }
  // The outer result has been checked already; this tests the pointer inside it, which is null
  // when no key was given.
  if (!*key) {
    report.warnings.push_back(
        "the manifests are not signed (no --sign KEY): the shell refuses unsigned content from the "
        "update service unless its build settings set update.acceptUnsignedManifests");
  }
  // 4. The module folders, then the server list, its signature and the history.
  ServerListUpdate update{options.appVersion, {}, options.serverList, options.rollout};
  // Folders are swapped in one module at a time. The list still names the old versions throughout,
  // so a failure in this loop publishes nothing.
  for (const ModuleOutput& output : outputs) {
    if (auto status = WriteOne(options, output, key->get(), *state, report); !status) return status.Error();
    update.moduleVersions[output.built.module] = VersionOf(options, output.built.module);
  }
  // The settings may be empty even when composing them succeeded, and then the package gets no
  // settings file.
  if (options.packageRoot && *settings) {
    const fs::path file = *options.packageRoot / platform::kBuildSettingsFileName;
    if (auto status = WriteTextAtomic(file, **settings); !status) return status.Error();
    report.lines.push_back("build settings -> " + file.string());
  }
  // Staged versions wait on the server for `quill-pack release promote`.
  if (options.stage) update.moduleVersions.clear();
  if (options.serverRoot) {
    if (auto status = PublishList(options, update, key->get(), *state); !status) return status.Error();
  }
  return report;
}

}  // namespace quill::pack
