#pragma once
// SHA-256 through libcrypto, and hex text for digests and keys.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quill::platform {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest Sha256(std::span<const uint8_t> data);

// SHA-256 of several pieces, as if they were one buffer.
Sha256Digest Sha256(std::initializer_list<std::span<const uint8_t>> pieces);

// Lower-case hex, two characters a byte.
std::string ToHex(std::span<const uint8_t> bytes);

// Exactly 2 * size hex characters (either case) into `size` bytes; nullopt otherwise.
std::optional<std::vector<uint8_t>> FromHex(std::string_view text, size_t size);

}  // namespace quill::platform
