/*
 * Picks a patch that fits the bundle copy on the device and later turns the downloaded patch into
 * the full bundle. ChoosePatch compares the two manifests and finds the base file; its result
 * holds all that ApplyPatch needs for the writer step. Both report failure by value, as an empty
 * optional or an error text.
 */
#include "assetbundles/BundlePatching.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "assetbundles/AssetBundleUtility.h"
#include "platform/bundle/Digest.h"
#include "platform/bundle/FramePatch.h"

namespace quill {

namespace {

namespace fs = std::filesystem;

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::optional<std::string> LocalCopy(const std::string& relative) {
  for (auto path : {AssetBundleUtility::GetPersistentDataPath(relative),
                    AssetBundleUtility::GetStreamingAssetsFilePath(relative)}) {
    // The error code overload keeps a failed file query from throwing; such a path counts as
    // absent and the next root is tried.
    std::error_code ec;
    if (path && !path->empty() && fs::is_regular_file(*path, ec)) return path;
  }
  return std::nullopt;
}

// The entry belongs to the manifest, so the pointer must not outlive it.
const platform::ManifestEntry* EntryOf(const Manifest* manifest, const std::string& bundleName) {
  if (manifest == nullptr || !manifest->assetbundleManifest()) return nullptr;
  return manifest->assetbundleManifest()->Find(bundleName);
}

}  // namespace

std::optional<PatchChoice> ChoosePatch(const Manifest* host, const Manifest* local,
                                       const std::string& moduleFolder, const std::string& bundleName) {
  const platform::ManifestEntry* wanted = EntryOf(host, bundleName);
  const platform::ManifestEntry* present = EntryOf(local, bundleName);
  if (wanted == nullptr || present == nullptr) return std::nullopt;
  const platform::BundlePatch* patch = wanted->PatchFrom(present->size, present->sha256);
  if (patch == nullptr) return std::nullopt;
  auto base = LocalCopy(moduleFolder + "/" + bundleName);
  if (!base) return std::nullopt;
  // The patch record is copied out of the manifest entry, so the choice holds no pointer into
  // either manifest.
  return PatchChoice{bundleName, platform::PatchFileName(bundleName, *patch), *patch,
                     std::move(*base), wanted->size};
}

BackgroundWriter::Transform ApplyPatch(PatchChoice choice) {
  return [choice = std::move(choice)](std::string& contents) -> std::string {
    const platform::BundlePatch& patch = choice.patch;
    // The cheap size test comes first, so a file of the wrong length is never hashed.
    if (contents.size() != patch.size || platform::Sha256(Bytes(contents)) != patch.sha256) {
      return "the patch " + choice.remoteName + " is not the one its host manifest lists";
    }
    std::ifstream in(choice.basePath, std::ios::binary);
    std::string base(std::istreambuf_iterator<char>(in), {});
    if (!in.is_open() || in.bad()) return "cannot read the patch base " + choice.basePath;
    // The file is checked again here because the choice rested on what the local manifest lists,
    // not on the bytes on disk.
    if (base.size() != patch.baseSize || platform::Sha256(Bytes(base)) != patch.baseSha256) {
      return "the local " + choice.bundleName + " is not the base of its patch";
    }
    std::string bundle(choice.targetSize, '\0');
    const std::span<uint8_t> out(reinterpret_cast<uint8_t*>(bundle.data()), bundle.size());
    if (auto status = platform::ApplyPatchFile(patch.format, Bytes(base), Bytes(contents), out); !status) {
      return "the patch " + choice.remoteName + " does not apply: " + status.Error().message;
    }
    // Replaced only after the patch has applied; on each error return above, `contents` still
    // holds the downloaded bytes.
    contents = std::move(bundle);
    return {};
  };
}

}  // namespace quill
