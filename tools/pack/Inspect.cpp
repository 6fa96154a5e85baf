/*
 * Works out what kind of file it was given, then either lists its contents or writes out the bytes
 * of one asset. RunInspect reads the whole file and tries the text kinds by file name, then a bare
 * manifest by its leading bytes, then a bundle. A bundle goes to InspectBundle for a listing, or
 * to Dump when an asset is asked for, and Dump can follow a path map beside the file into another
 * bundle. Listings and signature results go to `out`, error messages to `err`, and the int handed
 * back up is 0 or 1.
 */
#include "pack/Inspect.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "assetbundles/AssetsPathMapping.h"
#include "assetbundles/BundleNaming.h"
#include "pack/InspectText.h"
#include "pack/PackFiles.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleManifest.h"

namespace quill::pack {

using platform::Bundle;
using platform::BundleManifest;

namespace {

std::string Join(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// False when a key was given and the signature does not verify.
bool PrintManifest(const BundleManifest& manifest, const InspectOptions& options, std::ostream& out) {
  out << "manifest " << manifest.Name() << ": module " << manifest.Module() << ", ";
  if (!manifest.ResVersion().empty()) out << "resources " << manifest.ResVersion() << ", ";
  if (!manifest.AppVersion().empty()) out << "application " << manifest.AppVersion() << ", ";
  out << manifest.Entries().size() << " bundles, signature ";
  bool ok = true;
  // A missing signature is a failure only when a key was given. With a signature but no key, the
  // text says it was not checked and the result stays true.
  if (!manifest.IsSigned()) {
    out << (options.publicKey ? "none (FAILED: a public key was given)" : "none");
    ok = !options.publicKey;
  } else if (!options.publicKey) {
    out << "ed25519 (not checked: no public key given)";
  } else if (auto status = manifest.VerifySignature(*options.publicKey); status) {
    out << "ed25519 (verified)";
  } else {
    out << "ed25519 (FAILED: " << status.Error().message << ")";
    ok = false;
  }
  out << "\n";
  for (const auto& entry : manifest.Entries()) {
    out << "  " << entry.name << "\n    hash " << entry.hash.ToHex() << "  size " << entry.size
        << "\n    sha256 " << platform::ToHex(entry.sha256) << "\n";
    if (!entry.dependencies.empty()) out << "    dependencies " << Join(entry.dependencies) << "\n";
    if (!entry.variant.empty()) out << "    variant " << entry.variant << "\n";
    for (const auto& patch : entry.patches) {
      out << "    patch " << platform::PatchFileName(entry.name, patch)
          << (patch.format == platform::PatchFormat::Frames ? "  frames" : "  whole") << "  size " << patch.size
          << "  sha256 " << platform::ToHex(patch.sha256) << "\n      from size " << patch.baseSize
          << "  sha256 " << platform::ToHex(patch.baseSha256) << "\n";
    }
  }
  return ok;
}

// The lines of a path map asset: which bundle holds each asset path.
void PrintPathMap(const std::vector<uint8_t>& map, std::ostream& out) {
  const std::string text(map.begin(), map.end());
  size_t count = 0;
  std::string lines;
  for (size_t start = 0; start < text.size();) {
    // npos is the largest size_t, so min turns "no more line breaks" into the end of the text;
    // `start` then lands past the end and the loop stops.
    size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // The bundle name ends at the first comma, so later commas stay in the path:
    // "a.bundle,Hall/x.png" is printed as "Hall/x.png  in a.bundle". Lines without a comma are
    // neither printed nor counted.
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    lines += "    " + line.substr(comma + 1) + "  in " + line.substr(0, comma) + "\n";
    ++count;
  }
  // The lines are gathered first because the count is printed ahead of them.
  out << "path map: " << count << " asset paths\n" << lines;
}

int InspectBundle(Bundle& bundle, const InspectOptions& options, std::ostream& out, std::ostream& err) {
  out << options.file.string() << ": bundle format " << bundle.FormatVersion() << ", "
      << bundle.Entries().size() << " assets, " << bundle.FileSize() << " bytes\n";
  for (const auto& entry : bundle.Entries()) {
    out << "  " << platform::AssetTypeName(entry.type) << " " << platform::CompressionName(entry.compression)
        << " " << entry.storedSize << " -> " << entry.rawSize;
    if (entry.frames.size() > 1) out << " in " << entry.frames.size() << " frames";
    out << "  " << entry.name << "\n";
  }
  int code = 0;
  // A second pass, so the full table is printed before any asset is loaded. A failing asset sets
  // the code to 1 but does not end the loop, so the assets after it are still tried and reported.
  for (const auto& entry : bundle.Entries()) {
    if (entry.type == platform::AssetType::Manifest) {
      auto manifest = bundle.Load<BundleManifest>(entry.name);
      if (!manifest) {
        err << entry.name << ": " << manifest.Error().ToString() << "\n";
        code = 1;
      } else if (!PrintManifest(**manifest, options, out)) {
        code = 1;
      }
    } else if (auto loaded = bundle.Load(entry.name); !loaded) {
      err << entry.name << ": " << loaded.Error().ToString() << "\n";
      code = 1;
    } else if (entry.name.ends_with(AssetsPathMapFileName)) {
      if (auto map = bundle.ReadPayload(entry.name); map) PrintPathMap(*map, out);
    }
  }
  return code;
}

// Writes the bytes as they are, with no line break added, and returns the exit code so that Dump
// can end with this call.
int Write(const std::vector<uint8_t>& bytes, std::ostream& out) {
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return 0;
}

// The bundle file beside `file` that the module's path map names for `assetPath`
// ("Hall/Textures/banner.png"), and the asset's name in it.
std::optional<std::pair<std::filesystem::path, std::string>> FindByPathMap(
    const std::filesystem::path& file, const std::string& assetPath) {
  // "Hall/Textures/banner.png" gives the module "Hall". Without a slash, find returns npos and
  // substr keeps the whole string.
  const std::string module = assetPath.substr(0, assetPath.find('/'));
  const auto folder = file.parent_path();
  // An unreadable map bundle or map asset gives nullopt, just as an unmapped path does, so Dump
  // reports all of these with its final "no asset" message.
  auto mapBundle = Bundle::ReadFile(folder / AssetsPathMapping::GetAssetbundleName(module));
  if (!mapBundle) return std::nullopt;
  auto map = (*mapBundle)->ReadPayload(AssetsPathMapping::GetAssetName(module));
  if (!map) return std::nullopt;
  AssetsPathMapping mapping;
  mapping.AddContent(std::string_view(reinterpret_cast<const char*>(map->data()), map->size()), module);
  std::optional<std::string> bundleName, assetName, moduleName;
  // The bundle name comes from the map's data and is about to be joined to the folder, so one that
  // fails the relative path check ends the lookup. With std::filesystem, joining an absolute path
  // would drop the folder altogether.
  if (!mapping.MapAssetPath(assetPath, bundleName, assetName, moduleName) || !bundleName ||
      !platform::IsSafeRelativePath(*bundleName)) {
    return std::nullopt;
  }
  // When the map yields no asset name, the name is derived from the asset path itself.
  return std::make_pair(folder / *bundleName, assetName.value_or(PackagePathToAssetsPath(assetPath)));
}

// `name` is an asset's name in the bundle or its asset path as scripts use it; an asset path
// the bundle does not hold is looked up in the module's path map beside the file.
int Dump(const Bundle& bundle, const InspectOptions& options, std::ostream& out, std::ostream& err) {
  // dumpAsset must be set; RunInspect tests it before calling.
  const std::string& name = *options.dumpAsset;
  // The name exactly as given wins over its converted form. Once a candidate is found, a failed
  // read ends with 1 and neither the other form nor the path map is tried.
  for (const std::string& candidate : {name, PackagePathToAssetsPath(name)}) {
    if (bundle.Find(candidate) == nullptr) continue;
    auto payload = bundle.ReadPayload(candidate);
    if (!payload) {
      err << payload.Error().ToString() << "\n";
      return 1;
    }
    return Write(*payload, out);
  }
  if (auto found = FindByPathMap(options.file, name)) {
    auto other = Bundle::ReadFile(found->first);
    if (!other) {
      err << found->first.string() << ": " << other.Error().ToString() << "\n";
      return 1;
    }
    // The other bundle may hold the asset under the name the lookup gave or under its converted
    // form; the first is used if present.
    const std::string inBundle = (*other)->Find(found->second) != nullptr
                                     ? found->second
                                     : PackagePathToAssetsPath(found->second);
    auto payload = (*other)->ReadPayload(inBundle);
    if (!payload) {
      err << found->first.string() << ": " << payload.Error().ToString() << "\n";
      return 1;
    }
    return Write(*payload, out);
  }
  err << options.file.string() << ": no asset " << name
      << " in this bundle, nor in the path map beside it\n";
  return 1;
}

}  // namespace

int RunInspect(const InspectOptions& options, std::ostream& out, std::ostream& err) {
  auto bytes = ReadFileBytes(options.file);
  if (!bytes) {
    err << bytes.Error().ToString() << "\n";
    return 1;
  }
  // Text files are recognised by name alone, so this comes before the checks on the file's leading
  // bytes.
  if (IsInspectableText(options.file)) return InspectText(options.file, *bytes, out, err);
  const auto& magic = platform::manifest_format::kMagic;
  // The size is compared first, since memcmp would otherwise read past the end of a file shorter
  // than the magic. The bundle check below does the same.
  if (bytes->size() >= magic.size() && std::memcmp(bytes->data(), magic.data(), magic.size()) == 0) {
    auto manifest = BundleManifest::Decode(options.file.filename().string(), *bytes);
    if (!manifest) {
      err << manifest.Error().ToString() << "\n";
      return 1;
    }
    return PrintManifest(**manifest, options, out) ? 0 : 1;
  }
  const auto& bundleMagic = platform::bundle_format::kMagic;
  if (bytes->size() < bundleMagic.size() ||
      std::memcmp(bytes->data(), bundleMagic.data(), bundleMagic.size()) != 0) {
    err << options.file.string()
        << ": not a file quill-pack writes (bundle, manifest, server list, size list, stamp)\n";
    return 1;
  }
  // The buffer is moved into the decoder, so `bytes` must not be used after this point.
  auto bundle = Bundle::Decode(std::move(*bytes));
  if (!bundle) {
    err << options.file.string() << ": " << bundle.Error().ToString() << "\n";
    return 1;
  }
  // Dumping replaces the listing, so on success `out` receives the asset's bytes and nothing else.
  if (options.dumpAsset) return Dump(**bundle, options, out, err);
  return InspectBundle(**bundle, options, out, err);
}

}  // namespace quill::pack
