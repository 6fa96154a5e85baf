#pragma once
// Ed25519 signature checking through libcrypto. The public key is the raw 32-byte form; in settings
// and files it is written as 64 hex characters.
//
// Threads: pure functions, any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/bundle/BundleResult.h"

namespace quill::platform {

inline constexpr size_t kEd25519PublicKeySize = 32;
inline constexpr size_t kEd25519SignatureSize = 64;

using Ed25519PublicKey = std::array<uint8_t, kEd25519PublicKeySize>;

// 64 hex characters, surrounding white space ignored.
std::optional<Ed25519PublicKey> ParseEd25519PublicKey(std::string_view hexText);

// Ok when `signature` is a valid signature of `message` under `publicKey`; BadSignature or BadKey
// otherwise.
BundleStatus VerifyEd25519(std::span<const uint8_t> publicKey, std::span<const uint8_t> message,
                           std::span<const uint8_t> signature);

}  // namespace quill::platform
