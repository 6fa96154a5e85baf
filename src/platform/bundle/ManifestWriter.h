#pragma once
// The writing side of BundleManifest, used by the content pipeline and by tests.
//
// Body format 1 (UTF-8 JSON, keys sorted, no white space, so equal content gives equal bytes):
//   {"app_version":"1.0.0","bundles":[{"dependencies":["..."],"hash":"<32 hex>","name":"...",
//    "patches":[{"base_sha256":"<64 hex>","base_size":N,"sha256":"<64 hex>","size":N}, ...],
//    "frame_patches":[...as "patches"...], "sha256":"<64 hex>","size":N,"variant":"..."}, ...],
//    "format":1,"module":"Hall","res_version":"1.0.1"}
// "patches" lists whole patches, "frame_patches" frame patches (BundleManifest.h).
// "patches", "frame_patches", "variant" and the two versions are left out when empty (readers of the first
// manifests know none of them, and every reader skips members it does not know). The bundle order is the manifest order.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/bundle/BundleManifest.h"

namespace quill::platform {

// What a manifest says it was built for.
struct ManifestVersions {
  std::string resVersion;
  std::string appVersion;
};

std::vector<uint8_t> EncodeManifestBody(const std::string& module,
                                        const std::vector<ManifestEntry>& entries,
                                        const ManifestVersions& versions = {});

// The stored form around `body`, unsigned or with an Ed25519 signature of exactly `body`.
std::vector<uint8_t> EncodeManifestStored(std::span<const uint8_t> body);
std::vector<uint8_t> EncodeManifestStored(std::span<const uint8_t> body,
                                          std::span<const uint8_t, 64> signature);

}  // namespace quill::platform
