/*
 * Turns one module's source files into finished bundles held in memory. BuildModule scans the
 * folder, checks the scripts if asked, then has PlanBundles read, check and group the files into a
 * map sorted by bundle name, which the later steps share. Prefab dependencies are added to those
 * plans next, then the asset path map as one more bundle, before EncodeBundles compresses them and
 * fills in the manifest entries and size list. The manifest bundle is encoded last because its
 * entries carry hashes of the finished bundles. An error ends the build at once, while warnings
 * gather in the result.
 */
#include "pack/ModuleBuild.h"

#include <cstdio>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "assetbundles/BundleNaming.h"
#include "pack/ModuleScan.h"
#include "pack/PackFiles.h"
#include "pack/PrefabCheck.h"
#include "pack/ScriptCheck.h"
#include "pack/SigningKey.h"
#include "platform/BoundedJson.h"
#include "platform/bundle/Audio.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/bundle/ManifestWriter.h"
#include "platform/bundle/Prefab.h"
#include "platform/bundle/Texture.h"

namespace quill::pack {

using platform::AssetType;
using platform::BundleErrorKind;
using platform::BundleResult;
using platform::MakeBundleError;

std::string ModuleFolderName(const std::string& module) { return module + "_AB"; }

namespace {

// `source` points into the scanned source list, or at BuildModule's own map entry, so both must
// stay in place while the plans are in use.
struct LoadedAsset {
  const SourceAsset* source;
  std::vector<uint8_t> bytes;
};

struct BundlePlan {
  std::string variant;
  std::vector<LoadedAsset> assets;
  // A set, so a bundle named by ten prefab strings is listed once and the manifest gets the names
  // sorted.
  std::set<std::string> dependencies;
};

// Runs the decoder that suits the type and drops what it decoded, keeping only a failure. Other
// types pass unchecked. The error keeps its kind and gains the package path in front, to show
// which file failed.
platform::BundleStatus Validate(const SourceAsset& asset, const std::vector<uint8_t>& bytes) {
  platform::BundleStatus status;
  if (asset.type == AssetType::Texture) {
    if (auto r = platform::DecodeImage(bytes); !r) status = r.Error();
  } else if (asset.type == AssetType::Audio) {
    // Decoded whole once here, so a clip that would fail half-way through never ships.
    if (auto r = platform::DecodeAudio(bytes); !r) status = r.Error();
  } else if (asset.type == AssetType::Prefab) {
    if (auto r = platform::DecodePrefab(asset.packagePath, bytes); !r) status = r.Error();
  }
  if (!status) {
    return MakeBundleError(status.Error().kind, asset.packagePath + ": " + status.Error().message);
  }
  return {};
}

// Every string anywhere in the tree, without recursion (prefabs can nest deeply).
std::vector<std::string> StringsOf(const nlohmann::json& root) {
  std::vector<std::string> strings;
  // An explicit stack of pointers into `root`, which must outlive the walk. Iterating an object
  // yields its values and not its keys, so key names are not collected. A null root gives an empty
  // list.
  std::vector<const nlohmann::json*> pending{&root};
  while (!pending.empty()) {
    const nlohmann::json* node = pending.back();
    pending.pop_back();
    if (node->is_string()) strings.push_back(node->get<std::string>());
    if (node->is_structured()) {
      for (const auto& child : *node) pending.push_back(&child);
    }
  }
  return strings;
}

// Needs all plans and paths in place first, since a prefab may name an asset whose bundle sorts
// after its own.
void AddPrefabDependencies(std::map<std::string, BundlePlan>& plans,
                           const std::map<std::string, std::string>& bundleOfPath,
                           std::vector<std::string>& warnings, const std::string& module) {
  for (auto& [bundleName, plan] : plans) {
    for (const LoadedAsset& asset : plan.assets) {
      if (asset.source->type != AssetType::Prefab) continue;
      // The shell's own limits: what it would refuse fails when the bundle is loaded.
      auto root = platform::ParseBoundedJson(AsText(asset.bytes), asset.bytes.size(), nullptr, platform::kMaxPrefabJsonDepth)
                      .value_or(nlohmann::json());
      for (std::string text : StringsOf(root)) {
        if (IsPackagePath(text)) text = AssetsPathToPackagePath(text);
        auto found = bundleOfPath.find(text);
        if (found != bundleOfPath.end()) {
          if (found->second != bundleName) plan.dependencies.insert(found->second);
        } else if (text.starts_with(module + "/") && text.find('.') != std::string::npos) {
          // The module prefix and a dot make a string look like a file: for module Hall, an
          // unknown "Hall/UI/Icon.png" warns, while "Hall/UI" and plain label text pass silently.
          warnings.push_back(asset.source->packagePath + " names " + text + ", which is not in the module");
        }
      }
    }
  }
}

BundleResult<std::map<std::string, BundlePlan>> PlanBundles(const std::vector<SourceAsset>& sources,
                                                             std::vector<std::string>& warnings) {
  std::map<std::string, BundlePlan> plans;
  for (const SourceAsset& source : sources) {
    auto bytes = ReadFileBytes(source.file);
    if (!bytes) return bytes.Error();
    if (source.type == AssetType::Prefab) {
      auto checked = CheckPrefab(source.packagePath, AsText(*bytes), ShellComponentTypes(), warnings);
      if (!checked) return checked.Error();
    }
    if (auto status = Validate(source, *bytes); !status) return status.Error();
    BundlePlan& plan = plans[source.bundleName];
    plan.variant = source.variant;
    plan.assets.push_back(LoadedAsset{&source, std::move(*bytes)});
  }
  return plans;
}

// One line per asset, such as hall/ui.assetbundle,Hall/UI/Common/Icon.png, with bundles in name
// order. Nothing is quoted, which relies on the scan's rule against commas and line breaks in file
// names.
std::string MapText(const std::map<std::string, BundlePlan>& plans) {
  std::string text;
  for (const auto& [bundleName, plan] : plans) {
    for (const LoadedAsset& asset : plan.assets) text += bundleName + "," + asset.source->packagePath + "\n";
  }
  return text;
}

platform::BundleWriter WriterFor(const BundlePlan& plan, platform::Compression compression, uint16_t format) {
  platform::BundleWriter writer(19, format);
  for (const LoadedAsset& asset : plan.assets) {
    // Sound is stored as it is: Ogg is compressed already, and a stored clip is played (or
    // streamed) straight from the bundle's bytes without a copy.
    const bool asStored = asset.source->type == AssetType::Audio;
    writer.Add(PackagePathToAssetsPath(asset.source->packagePath), asset.source->type, asset.bytes,
               asStored ? platform::Compression::None : compression);
  }
  return writer;
}

platform::ManifestEntry EntryFor(const BuiltBundle& bundle, const BundlePlan& plan) {
  platform::ManifestEntry entry;
  entry.name = bundle.name;
  entry.sha256 = platform::Sha256(bundle.bytes);
  entry.hash = platform::BundleHash::FromSha256(entry.sha256);
  entry.size = bundle.bytes.size();
  entry.dependencies.assign(plan.dependencies.begin(), plan.dependencies.end());
  entry.variant = plan.variant;
  return entry;
}

}  // namespace

// The signature covers the encoded body alone, not the bundle around it, so the very same `body`
// bytes must go to Sign and into the stored form.
BundleResult<std::vector<uint8_t>> EncodeManifestBundle(const BuiltModule& built, const SigningKey* key,
                                                        const platform::ManifestVersions& versions) {
  std::vector<uint8_t> body = platform::EncodeManifestBody(built.module, built.manifest, versions);
  std::vector<uint8_t> stored;
  if (key != nullptr) {
    auto signature = key->Sign(body);
    stored = platform::EncodeManifestStored(body, signature);
  } else {
    stored = platform::EncodeManifestStored(body);
  }
  platform::BundleWriter writer;
  writer.Add(std::string(platform::kManifestAssetName), AssetType::Manifest, std::move(stored));
  return writer.Finish();
}

namespace {

// A bundle of 1 MiB or more is a step a person waits for; every bundle is detail.
void ReportBundle(const ModuleBuildOptions& options, const std::string& name, size_t bytes, size_t done,
                  size_t count) {
  if (!options.progress) return;
  constexpr size_t kLargeBundle = size_t{1} << 20;
  char size[32];
  // 1572864 bytes print as 1.5 MiB and 1536 as 1.5 KiB. The unit and the divisor test the same
  // limit and must change together.
  std::snprintf(size, sizeof size, bytes >= kLargeBundle ? "%.1f MiB" : "%.1f KiB",
                static_cast<double>(bytes) / (bytes >= kLargeBundle ? kLargeBundle : 1024));
  options.progress("  packed " + name + ": " + size + " (" + std::to_string(done) + " of " +
                       std::to_string(count) + ")",
                   bytes < kLargeBundle);
}

// Every bundle of the plans, their assets compressed together on the build's threads, in plan
// (name) order.
BundleStatus EncodeBundles(const ModuleBuildOptions& options, const std::map<std::string, BundlePlan>& plans,
                           BuiltModule& built) {
  std::vector<platform::BundleWriter> writers;
  std::vector<const std::string*> names;
  for (const auto& [name, plan] : plans) {
    writers.push_back(WriterFor(plan, options.compression, options.bundleFormat));
    names.push_back(&name);
  }
  std::vector<const platform::BundleWriter*> pointers;
  // Pointers are taken only once all writers are in, since a growing vector would move them.
  // `names` points at map keys, which stay put.
  for (const auto& writer : writers) pointers.push_back(&writer);
  size_t done = 0;
  auto encoded = platform::BundleWriter::FinishAll(pointers, options.threads, [&](size_t i, uint64_t bytes) {
    // Called one at a time; a failed bundle is reported by the loop below.
    ++done;
    // `done` counts failures too: if the second of three bundles to finish fails, the lines read 1
    // of 3 and 3 of 3.
    if (bytes > 0) ReportBundle(options, *names[i], bytes, done, names.size());
  });
  size_t i = 0;
  for (const auto& [name, plan] : plans) {
    // Results match the plans by index because the writers were made in the same map order. The
    // failure returned is the first by name, whichever finished first.
    if (!encoded[i]) return encoded[i].Error();
    built.bundles.push_back(BuiltBundle{name, std::move(*encoded[i])});
    built.manifest.push_back(EntryFor(built.bundles.back(), plan));
    built.sizeList += name + "," + std::to_string(built.bundles.back().bytes.size()) + "\n";
    ++i;
  }
  return {};
}

}  // namespace

BundleResult<BuiltModule> BuildModule(const ModuleBuildOptions& options) {
  auto sources = ScanModule(options.module, options.moduleDir);
  if (!sources) return sources.Error();
  BuiltModule built;
  built.module = options.module;
  if (options.checkScripts) {
    if (auto checked = CheckScripts(options.module, *sources, built.warnings); !checked) {
      return checked.Error();
    }
  }
  auto plans = PlanBundles(*sources, built.warnings);
  if (!plans) return plans.Error();
  std::map<std::string, std::string> bundleOfPath;
  for (const SourceAsset& source : *sources) bundleOfPath[source.packagePath] = source.bundleName;
  AddPrefabDependencies(*plans, bundleOfPath, built.warnings, options.module);
  // Only a warning: an empty module still gets a map bundle, holding an empty map, and a manifest
  // that lists it.
  if (sources->empty()) built.warnings.push_back("module " + options.module + " has no content");

  if (options.progress) {
    // The extra one is the map bundle, which joins the plans further down. The manifest bundle is
    // not counted.
    options.progress("packing " + options.module + ": " + std::to_string(sources->size()) + " files into " +
                         std::to_string(plans->size() + 1) + " bundles",
                     false);
  }
  // Written before the map bundle joins the plans, so the map does not list itself.
  built.assetsMap = MapText(*plans);
  const std::string mapPath = options.module + "/" + std::string(AssetsPathMapFileName);
  const std::string mapBundle = *AssetBundlePathToAssetBundleName(PackagePathToAssetsPath(mapPath));
  // Must come before the insert below, where indexing would find the existing plan and add the map
  // to the module's own content.
  if (plans->contains(mapBundle)) {
    return MakeBundleError(BundleErrorKind::BadFormat, "content bundle collides with the map bundle " + mapBundle);
  }
  // The plan keeps a pointer to this local, so it must stay in scope until EncodeBundles has
  // returned.
  SourceAsset mapSource{mapPath, {}, AssetType::Bytes, mapBundle, {}};
  (*plans)[mapBundle].assets.push_back(
      LoadedAsset{&mapSource, std::vector<uint8_t>(built.assetsMap.begin(), built.assetsMap.end())});

  if (auto status = EncodeBundles(options, *plans, built); !status) return status.Error();
  auto manifestBundle = EncodeManifestBundle(built, options.signingKey, options.versions);
  if (!manifestBundle) return manifestBundle.Error();
  built.manifestBundle = std::move(*manifestBundle);
  return built;
}

}  // namespace quill::pack
