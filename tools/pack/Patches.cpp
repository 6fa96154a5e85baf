#include "pack/Patches.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>

#include "pack/PackFiles.h"
#include "pack/Publishing.h"
#include "platform/bundle/FramePatch.h"
#include "platform/bundle/Parallel.h"
#include "platform/bundle/Zstd.h"

namespace quill::pack {

namespace fs = std::filesystem;
using platform::BundlePatch;
using platform::ManifestEntry;

namespace {

// Patches are made once per build and downloaded by every player, so they get the slow levels.
constexpr int kPatchLevel = 19;
// Base files held in memory at once; a batch takes at least one.
constexpr uint64_t kBatchBaseBytes = uint64_t{512} << 20;
// A bundle up to this size is patched whole too, and the smaller patch kept: in a small bundle
// the frame patch's own bookkeeping weighs, and a whole patch of it is quick to make.
constexpr uint64_t kWholePatchLimit = uint64_t{1} << 20;

// One base version with its manifest, loaded once and reused for every bundle.
struct EarlierVersion {
  std::string version;
  fs::path folder;
  std::vector<ManifestEntry> manifest;
};

// One patch to make: bundle `bundle` of the build from the earlier file `base`.
struct Candidate {
  size_t bundle = 0;
  const EarlierVersion* from = nullptr;
  const ManifestEntry* old = nullptr;
  std::vector<uint8_t> base;
  std::unique_ptr<platform::FramePatchPlan> plan;
  std::vector<uint8_t> whole;  // the whole patch, for a small bundle
};

// The version folders of the module below `version`, newest first, at most `keep`.
std::vector<std::string> EarlierVersionNames(const fs::path& moduleFolder, const std::string& version, int keep) {
  const auto next = ParseVersion(version);
  // The parsed numbers come first in the pair, so sorting is by number: 1.10.0 ranks above 1.9.0,
  // which text order would reverse.
  std::vector<std::pair<std::array<int32_t, 3>, std::string>> found;
  std::error_code ec;
  // With the error code, a module folder that doesn't exist yet gives an empty loop instead of an
  // exception.
  for (const auto& item : fs::directory_iterator(moduleFolder, ec)) {
    const std::string name = item.path().filename().string();
    const auto parsed = ParseVersion(name);
    // Strictly lower, so a version being replaced is never its own base. Folders whose names
    // aren't versions are passed over.
    if (!item.is_directory() || !parsed || !next || !(*parsed < *next)) continue;
    found.emplace_back(*parsed, name);
  }
  std::sort(found.begin(), found.end(), std::greater<>());
  std::vector<std::string> names;
  for (const auto& [fields, name] : found) {
    if (static_cast<int>(names.size()) >= keep) break;
    names.push_back(name);
  }
  return names;
}

std::vector<EarlierVersion> ReadEarlier(const fs::path& serverRoot, const std::string& version, int keep,
                                        const std::string& module, PatchSet& set) {
  const fs::path moduleFolder = serverRoot / "Android" / module;
  std::vector<EarlierVersion> earlier;
  for (const std::string& name : EarlierVersionNames(moduleFolder, version, keep)) {
    const fs::path folder = moduleFolder / name;
    auto manifest = ReadManifestEntries(folder / ModuleFolderName(module));
    if (!manifest) {
      set.warnings.push_back("no patches from " + module + " " + name + ": " + manifest.Error().message);
      continue;
    }
    set.bases.push_back(name);
    earlier.push_back(EarlierVersion{name, folder, std::move(*manifest)});
  }
  return earlier;
}

// The earlier file of a bundle, only when it is the one its manifest lists.
std::optional<std::vector<uint8_t>> EarlierFile(const EarlierVersion& earlier, const ManifestEntry& old,
                                                std::vector<std::string>& warnings) {
  auto bytes = ReadFileBytes(earlier.folder / old.name);
  // A patch fits only the exact bytes it was made from, so a file that differs from its manifest
  // can't be a base.
  if (!bytes || bytes->size() != old.size || platform::Sha256(*bytes) != old.sha256) {
    warnings.push_back("no patch from " + earlier.version + " for " + old.name +
                       ": the file on the server is missing or not the one its manifest lists");
    return std::nullopt;
  }
  return std::move(*bytes);
}

// Every (bundle, earlier file) pair to patch, without reading the files yet.
std::vector<Candidate> ListCandidates(const std::vector<EarlierVersion>& earlier, const BuiltModule& built) {
  std::vector<Candidate> candidates;
  for (size_t i = 0; i < built.bundles.size(); ++i) {
    const ManifestEntry& entry = built.manifest[i];
    std::vector<const ManifestEntry*> seen;
    for (const EarlierVersion& version : earlier) {
      const auto old = std::find_if(version.manifest.begin(), version.manifest.end(),
                                    [&](const ManifestEntry& e) { return e.name == entry.name; });
      if (old == version.manifest.end() || old->sha256 == entry.sha256) continue;
      const bool again = std::any_of(seen.begin(), seen.end(), [&](const ManifestEntry* e) {
        return e->size == old->size && e->sha256 == old->sha256;
      });
      if (again) continue;
      seen.push_back(&*old);
      candidates.push_back(Candidate{i, &version, &*old, {}, nullptr, {}});
    }
  }
  return candidates;
}

// Compresses every job of the batch's plans, and the whole patches of its small bundles, largest
// first, on `threads` threads.
platform::BundleStatus CompressBatch(std::span<Candidate> batch, const BuiltModule& built, unsigned threads) {
  struct Job {
    Candidate* candidate;
    size_t index;  // of the plan's job; npos: the whole patch
    uint64_t bytes;
  };
  constexpr size_t kWhole = static_cast<size_t>(-1);
  std::vector<Job> jobs;
  for (Candidate& c : batch) {
    if (!c.plan) continue;
    for (size_t j = 0; j < c.plan->JobCount(); ++j) jobs.push_back({&c, j, c.plan->JobBytes(j)});
    const uint64_t size = built.bundles[c.bundle].bytes.size();
    if (size <= kWholePatchLimit) jobs.push_back({&c, kWhole, size});
  }
  std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.bytes > b.bytes; });
  std::vector<platform::BundleStatus> results(jobs.size());
  platform::ParallelFor(jobs.size(), threads, [&](size_t i) {
    Candidate& c = *jobs[i].candidate;
    if (jobs[i].index != kWhole) {
      results[i] = c.plan->Compress(jobs[i].index, kPatchLevel);
      return;
    }
    auto whole = platform::ZstdCreatePatch(c.base, built.bundles[c.bundle].bytes, kPatchLevel);
    if (whole) c.whole = std::move(*whole);
    else results[i] = whole.Error();
  });
  for (const platform::BundleStatus& status : results) {
    if (!status) return status;
  }
  return {};
}

std::string Size(uint64_t bytes) {
  char text[32];
  const bool large = bytes >= (uint64_t{1} << 20);
  std::snprintf(text, sizeof text, large ? "%.1f MiB" : "%.1f KiB",
                static_cast<double>(bytes) / (large ? 1048576.0 : 1024.0));
  return text;
}

// The batch's patches into the manifest and the set, each when smaller than its bundle.
void KeepPatches(std::span<Candidate> batch, BuiltModule& built, PatchSet& set, const PatchOptions& options,
                 size_t& done, size_t total) {
  for (Candidate& c : batch) {
    ++done;
    if (!c.plan) continue;
    ManifestEntry& entry = built.manifest[c.bundle];
    std::vector<uint8_t> patch = c.plan->Encode();
    auto format = platform::PatchFormat::Frames;
    if (!c.whole.empty() && c.whole.size() < patch.size()) {
      patch = std::move(c.whole);
      format = platform::PatchFormat::Whole;
    }
    const bool kept = patch.size() < entry.size;
    if (options.progress) {
      options.progress("  patched " + entry.name + " from " + c.from->version + ": " + Size(patch.size()) +
                           (kept ? "" : " (not smaller than the bundle, left out)") + " (" + std::to_string(done) +
                           " of " + std::to_string(total) + ")",
                       entry.size < (uint64_t{1} << 20));
    }
    if (!kept) continue;
    const BundlePatch listed{patch.size(), platform::Sha256(patch), c.old->size, c.old->sha256, format};
    entry.patches.push_back(listed);
    set.files.push_back(PatchFile{platform::PatchFileName(entry.name, listed), std::move(patch)});
  }
}

}  // namespace

platform::BundleResult<PatchSet> MakePatches(const fs::path& serverRoot, const std::string& version,
                                             const PatchOptions& options, BuiltModule& built) {
  PatchSet set;
  const std::vector<EarlierVersion> earlier =
      ReadEarlier(serverRoot, version, options.keepVersions, built.module, set);
  std::vector<Candidate> candidates = ListCandidates(earlier, built);
  size_t done = 0;
  for (size_t first = 0; first < candidates.size();) {
    // 1. A batch of base files read and planned against their bundles.
    uint64_t held = 0;
    size_t end = first;
    for (; end < candidates.size() && (end == first || held < kBatchBaseBytes); ++end) {
      Candidate& c = candidates[end];
      auto base = EarlierFile(*c.from, *c.old, set.warnings);
      if (!base) continue;
      c.base = std::move(*base);
      held += c.base.size();
      c.plan = std::make_unique<platform::FramePatchPlan>(c.base, built.bundles[c.bundle].bytes);
    }
    // 2. Their pieces compressed together, then the patches kept and the bases let go.
    const std::span<Candidate> batch(candidates.data() + first, end - first);
    if (auto status = CompressBatch(batch, built, options.threads); !status) return status.Error();
    KeepPatches(batch, built, set, options, done, candidates.size());
    for (Candidate& c : batch) c = Candidate{};
    first = end;
  }
  return set;
}

}  // namespace quill::pack
