#pragma once
// The plain files of the update service that devices fetch under a fixed name (the server list,
// the size list) and their detached signatures (platform/bundle/DetachedSignature.h).
//
// A device fetches such a file and then the signature named by the bytes it got, so that
// signature is written before the file: whoever sees the file finds its signature. The signature
// under the old name `<file>.sig`, which older shells fetch, follows the file. Signatures of
// earlier copies stay where they are: an edge cache may still hand out those copies.
#include <filesystem>
#include <span>
#include <string>

#include "platform/bundle/BundleResult.h"

namespace quill::pack {

class SigningKey;

// Writes `bytes` as the service file `file`, found at `servicePath` on the service. With `key`:
// the content-named signature, the file, then `<file>.sig`. Without: the file, and a `<file>.sig`
// left by an earlier build is removed, since it no longer matches. Each file is written whole.
platform::BundleStatus WriteServiceFile(const std::filesystem::path& file, const std::string& servicePath,
                                        std::span<const uint8_t> bytes, const SigningKey* key);

// The content-named signature of `file` beside it (the name the shell fetches).
std::filesystem::path ContentNamedSignatureFile(const std::filesystem::path& file,
                                                std::span<const uint8_t> bytes);

}  // namespace quill::pack
