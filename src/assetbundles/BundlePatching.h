#pragma once
// A changed bundle fetched as a patch against the copy the device already has (a frame patch,
// platform/bundle/FramePatch.h, or a whole one from older servers, platform/bundle/Zstd.h): which patch, if any, fits the local copy, and the writer-thread step
// that turns a downloaded patch into the bundle. Everything about a patch is checked before use:
// the patch file's size and SHA-256, the base file's size and SHA-256 as the patch names them, and
// the rebuilt bundle is exactly its host entry's size (the decoder never writes more); the caller's
// ContentTrust::BundleCheck then checks the result as it checks any download. A patch that fails
// any of these is given up for the full bundle.
#include <cstdint>
#include <optional>
#include <string>

#include "assetbundles/Manifest.h"
#include "foundation/BackgroundWriter.h"
#include "platform/bundle/BundleManifest.h"

namespace quill {

struct PatchChoice {
  std::string bundleName;
  std::string remoteName;  // the patch file, relative to the version folder
  platform::BundlePatch patch;
  std::string basePath;      // the local copy the patch starts from
  uint64_t targetSize = 0;   // the host entry's size
};

// The patch `host` lists for `bundleName` whose base is the copy `local` lists (same size and
// SHA-256), when that copy is present in the persistent folder `moduleFolder` ("Hall_AB") or in
// the packaged one. Nothing when either manifest does not list the bundle or no patch fits.
std::optional<PatchChoice> ChoosePatch(const Manifest* host, const Manifest* local,
                                       const std::string& moduleFolder, const std::string& bundleName);

// The writer's transform for a downloaded patch of `choice`: the downloaded bytes in, the bundle
// out. It reads only `choice` and the base file, so it may run after the manifests are gone.
BackgroundWriter::Transform ApplyPatch(PatchChoice choice);

}  // namespace quill
