#pragma once
// A host manifest from the bytes of its manifest bundle, as they arrived, to the list of bundles
// to fetch: the trust check (ContentTrust::OpenHostManifest: signature, decode, the module and
// versions asked for), a copy of the raw bytes for the switch-over and the difference from the
// local manifest (Manifest::CompareTo), all on a writer's thread while the calling routine waits
// frame by frame. A manifest of a million bundles takes a good part of a second to check and
// decode, and none of it may hold up a frame. A small one (up to kInlineManifestBytes, some
// thousand bundles, well under a millisecond) is done at once on the caller's thread instead: the
// hand-over would cost the update a frame for nothing.
//
// Threads: the routine belongs to the main thread; the work runs on the writer and reads only
// what it was handed (the bytes, which it owns, and its own references to the manifests), so the
// routine may end early without leaving the work anything dangling. The refusal's error records reach the error list from the main
// thread, as if it had logged them itself.
#include <memory>
#include <string>
#include <vector>

#include "assetbundles/ContentTrust.h"
#include "assetbundles/Manifest.h"
#include "foundation/BackgroundWriter.h"
#include "platform/Routine.h"

namespace quill {

struct ArrivedManifest {
  std::shared_ptr<platform::BundleManifest> manifest;  // null when refused
  std::vector<uint8_t> bytes;                          // the manifest bundle's bytes, when trusted
  // The bundles to fetch: `local`'s CompareTo with the host manifest, or every host bundle
  // without a loaded local manifest; empty when refused.
  std::vector<std::string> changes;
  std::string why;       // a refusal, in plain words
  bool settled = false;  // as ContentTrust::OpenHostManifest says
};

inline constexpr size_t kInlineManifestBytes = size_t{256} << 10;

// Fills `*out` from `bundleFile` (the body as taken from its request) on `writer`; `out` must
// outlive the routine.
platform::Routine OpenArrivedManifest(BackgroundWriter& writer, const ContentTrust& trust, std::string bundleFile,
                                      ContentTrust::HostManifestWanted wanted, const Manifest* local,
                                      ArrivedManifest* out);

}  // namespace quill
