/*
 * Turns loose module folders into bundles, touching only what differs from the last good build.
 * Build goes through the modules; BuildOne digests the sources, compares them with the module's
 * Snapshot in built_, builds when something changed and writes the bundles with a new digest. A
 * Snapshot is replaced after all writes have succeeded, so after a failure the next build compares
 * with the last good one again. There is no locking, so callers must keep builds from overlapping.
 */
#include "app/DevContent.h"

#include <algorithm>
#include <system_error>

#include "assetbundles/BundleNaming.h"
#include "pack/ModuleBuild.h"
#include "pack/ModuleScan.h"
#include "pack/PackFiles.h"

namespace quill::app {

namespace fs = std::filesystem;

namespace {

// Accepts plain names such as "Hall"; hidden folders like ".git" and packed ones like "Hall_AB"
// are passed over.
bool IsModuleName(const std::string& name) {
  return !name.empty() && !name.starts_with(".") && name.find_first_of("/\\") == std::string::npos &&
         platform::IsSafeRelativePath(name) && !name.ends_with("_AB");
}

// The digest of every source file, or the reason one cannot be read.
std::string HashSources(const std::vector<pack::SourceAsset>& sources,
                        std::map<std::string, platform::Sha256Digest>& digests,
                        std::map<std::string, platform::AssetType>& types) {
  for (const pack::SourceAsset& source : sources) {
    auto bytes = pack::ReadFileBytes(source.file);
    // The maps are left half filled here; the caller drops them along with the error.
    if (!bytes) return bytes.Error().ToString();
    digests[source.packagePath] = platform::Sha256(*bytes);
    types[source.packagePath] = source.type;
  }
  return {};
}

// Two passes: the first finds added and changed files, the second removed ones. With before {a:1,
// b:2} and after {b:3, c:4} the result is a removed, b changed, c added. A rename shows up as one
// removal and one addition. A removed file takes its type from typesBefore, as typesAfter no
// longer has it.
std::vector<AssetChange> Compare(const std::map<std::string, platform::Sha256Digest>& before,
                                 const std::map<std::string, platform::AssetType>& typesBefore,
                                 const std::map<std::string, platform::Sha256Digest>& after,
                                 const std::map<std::string, platform::AssetType>& typesAfter) {
  std::vector<AssetChange> changes;
  for (const auto& [path, digest] : after) {
    auto old = before.find(path);
    if (old == before.end()) {
      changes.push_back({path, ChangeKind::Added, typesAfter.at(path)});
    } else if (old->second != digest) {
      changes.push_back({path, ChangeKind::Changed, typesAfter.at(path)});
    }
  }
  for (const auto& [path, digest] : before) {
    if (!after.contains(path)) changes.push_back({path, ChangeKind::Removed, typesBefore.at(path)});
  }
  std::sort(changes.begin(), changes.end(),
            [](const AssetChange& a, const AssetChange& b) { return a.packagePath < b.packagePath; });
  return changes;
}

}  // namespace

fs::path DevContent::ModulesFolder(const fs::path& dir) {
  std::error_code ec;
  const fs::path nested = dir / AssetsFolderName;
  return fs::is_directory(nested, ec) ? nested : dir;
}

bool DevContent::IsAuthoringFolder(const fs::path& dir) {
  std::error_code ec;
  const fs::path modules = ModulesFolder(dir);
  return fs::is_directory(modules / AssetsHallFolderName, ec) &&
         !fs::exists(dir / (std::string(AssetsHallFolderName) + "_AB"), ec);
}

DevContent::DevContent(fs::path modulesFolder, fs::path sessionRoot)
    : modulesFolder_(std::move(modulesFolder)), sessionRoot_(std::move(sessionRoot)) {}

std::vector<std::string> DevContent::ModuleNames() const {
  std::vector<std::string> modules;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list instead of an exception.
  for (const auto& entry : fs::directory_iterator(modulesFolder_, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory(ec) && IsModuleName(name)) modules.push_back(name);
  }
  // Directory order is unspecified; sorting keeps builds and messages in a steady order.
  std::sort(modules.begin(), modules.end());
  return modules;
}

std::vector<ModuleBuildOutcome> DevContent::Build() {
  std::vector<ModuleBuildOutcome> outcomes;
  const std::vector<std::string> modules = ModuleNames();
  for (const std::string& module : modules) {
    ModuleBuildOutcome outcome = BuildOne(module);
    if (!outcome.error.empty() || !outcome.changes.empty()) outcomes.push_back(std::move(outcome));
  }
  // A module folder that went away: its assets are gone; its built files stay unused.
  for (auto it = built_.begin(); it != built_.end();) {
    if (std::find(modules.begin(), modules.end(), it->first) != modules.end()) {
      ++it;
      continue;
    }
    // Comparing with empty maps marks all of the module's assets as removed. With the entry
    // erased, a folder that comes back counts as new: its assets are added and its bundles written
    // afresh.
    ModuleBuildOutcome outcome{it->first, {}, {}, Compare(it->second.sources, it->second.types, {}, {})};
    outcomes.push_back(std::move(outcome));
    it = built_.erase(it);
  }
  return outcomes;
}

ModuleBuildOutcome DevContent::BuildOne(const std::string& module) {
  ModuleBuildOutcome outcome{module, {}, {}, {}};
  const fs::path moduleDir = modulesFolder_ / module;
  // 1. What the folder holds now, file by file.
  auto sources = pack::ScanModule(module, moduleDir);
  if (!sources) {
    outcome.error = sources.Error().ToString();
    return outcome;
  }
  Snapshot next;
  if (std::string error = HashSources(*sources, next.sources, next.types); !error.empty()) {
    outcome.error = error;
    return outcome;
  }
  // A new module gets an empty snapshot here, so its files all count as added. The reference stays
  // valid while BuildOne runs, since map entries do not move.
  const Snapshot& previous = built_[module];
  outcome.changes = Compare(previous.sources, previous.types, next.sources, next.types);
  // Empty bundles mean the module has had no good build yet, so it is built even without source
  // changes.
  if (outcome.changes.empty() && !previous.bundles.empty()) return outcome;
  // 2. The module as quill-pack builds it, scripts packed as they are.
  pack::ModuleBuildOptions options;
  options.module = module;
  options.moduleDir = moduleDir;
  options.compression = platform::Compression::None;
  options.versions = {"dev", "dev"};
  options.checkScripts = false;
  auto built = pack::BuildModule(options);
  if (!built) {
    outcome.error = built.Error().ToString();
    // Nothing was written, so nothing may be applied. The snapshot is untouched, and the next good
    // build reports these changes again.
    outcome.changes.clear();
    return outcome;
  }
  outcome.warnings = built->warnings;
  // 3. The files that changed go into the session folder, each replaced in one step.
  const fs::path folder = sessionRoot_ / pack::ModuleFolderName(module);
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    const platform::Sha256Digest digest = platform::Sha256(bytes);
    // Recorded even when the file is then skipped as unchanged; otherwise the clean-up below would
    // delete it.
    next.bundles[name] = digest;
    auto old = previous.bundles.find(name);
    if (old != previous.bundles.end() && old->second == digest) return true;
    auto status = pack::WriteFileAtomic(folder / name, bytes);
    if (!status) outcome.error = status.Error().ToString();
    return static_cast<bool>(status);
  };
  for (const pack::BuiltBundle& bundle : built->bundles) {
    if (!write(bundle.name, bundle.bytes)) return outcome;
  }
  // Written after the bundles, so a failed bundle write leaves the previous manifest in place.
  if (!write(pack::ModuleFolderName(module), built->manifestBundle)) return outcome;
  // Old bundles go once the new files are all written.
  for (const auto& [name, digest] : previous.bundles) {
    std::error_code ec;
    if (!next.bundles.contains(name)) fs::remove(folder / name, ec);
  }
  // `previous` refers to this same entry, so the old state is gone from here on.
  built_[module] = std::move(next);
  return outcome;
}

}  // namespace quill::app
