#pragma once
// Detached Ed25519 signatures of the update service's plain files (the server list, the size list).
// The signature of `<file>` lies beside it in `<file>.sig`: 128 hex characters and a line feed. It
// signs the file's exact bytes together with the file's path on the service, so a signed file
// cannot be served under another name (another application version's server list, another
// resource version's size list):
//
//   message = "quill detached signature 1\n" + path + "\n" + file bytes
//
// `path` is relative to the service root, with "/" separators: "version/version_android_1.0.0.json",
// "Android/Hall/1.0.1/assetbundls_size.bytes".
//
// The same signature is also published under a name taken from the bytes it signs,
// `<file name without its extension>.<first 16 hex of the file's SHA-256>.sig`
// ("version/version_android_1.0.0.3f09a1c2b4d5e6f7.sig"). A device fetches the file first and then
// the signature named by what it got, so a cache that holds an older copy of the file hands out the
// older copy's signature with it: file and signature can never be out of step. `<file>.sig` stays
// for shells that predate the content-named form.
//
// Threads: pure functions, any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundle/BundleResult.h"
#include "platform/bundle/Ed25519.h"

namespace quill::platform {

inline constexpr std::string_view kSignatureSuffix = ".sig";

using Ed25519Signature = std::array<uint8_t, kEd25519SignatureSize>;

// The content-named signature's path for the file at `path` holding `file`.
std::string ContentNamedSignaturePath(std::string_view path, std::span<const uint8_t> file);

std::vector<uint8_t> DetachedSignatureMessage(std::string_view path, std::span<const uint8_t> file);

// The text of a signature file, and back (surrounding white space ignored; nullopt when it is not
// exactly 128 hex characters).
std::string FormatDetachedSignature(std::span<const uint8_t, kEd25519SignatureSize> signature);
std::optional<Ed25519Signature> ParseDetachedSignature(std::string_view text);

// Ok when `signatureText` is a signature of `file` at `path` under `publicKey`.
BundleStatus VerifyDetachedSignature(std::span<const uint8_t> publicKey, std::string_view path,
                                     std::span<const uint8_t> file, std::string_view signatureText);

}  // namespace quill::platform
