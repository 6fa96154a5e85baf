#pragma once
// The direct reader of a manifest body in the exact form ManifestWriter writes (keys sorted, no
// white space, no escapes, ASCII only): one pass over the bytes, no JSON tree, so a manifest of a
// million bundles decodes in a fraction of the time the general JSON reader takes.
//
// It accepts only what the general reader of BundleManifest would accept with the same outcome:
// each value it reads passes the same checks (safe names, hex of the right length, the hash the
// prefix of the SHA-256, sizes as unsigned numbers, versions as safe non-empty texts, each patch
// base once). Anything else, well formed or not, it leaves to the general reader, which then gives
// the reason; only the checks across entries (names listed once, dependencies on listed bundles)
// follow, for both readers alike.
//
// Threads: pure; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundle/BundleManifest.h"

namespace quill::platform {

struct ManifestBody {
  std::string module;
  std::string resVersion;  // empty when the body has none
  std::string appVersion;  // empty when the body has none
  std::vector<ManifestEntry> entries;
};

// A safe relative path of one component: what module names, versions and variants must be.
bool IsSafeNameComponent(std::string_view name);

// The body of `text` when it is in the written form and every value passes; nullopt otherwise.
std::optional<ManifestBody> ReadWrittenManifestBody(std::string_view text);

}  // namespace quill::platform
