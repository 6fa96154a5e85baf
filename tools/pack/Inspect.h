#pragma once
// `quill-pack inspect`: a readable listing of a bundle file (header, every asset with type,
// compression and sizes) and of any manifest inside it (or of a bare stored manifest): module,
// bundles with hashes, sizes, dependencies and variants, and the signature state.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "platform/bundle/Ed25519.h"

namespace quill::pack {

struct InspectOptions {
  std::filesystem::path file;
  std::optional<platform::Ed25519PublicKey> publicKey;  // check the signature with it
  std::optional<std::string> dumpAsset;                 // write this asset's bytes instead
};

// 0 when the file decodes (and, with a key, every manifest verifies); 1 otherwise, with the reason
// on `err`.
int RunInspect(const InspectOptions& options, std::ostream& out, std::ostream& err);

}  // namespace quill::pack
