#pragma once
// SHA-256 through libcrypto, and hex text for digests and keys.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace quill::platform {

using Sha256Digest = std::array<uint8_t, 32>;

// SHA-256 of bytes handed in piece by piece, for data too large to hold whole (a file read through
// a fixed buffer). One thread at a time.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void Add(std::span<const uint8_t> piece);
  // The digest of everything added; the zero digest when libcrypto failed (it fails only when it
  // cannot allocate, and the zero digest matches nothing that was ever written). Call once.
  Sha256Digest Finish();

 private:
  EVP_MD_CTX* ctx_ = nullptr;
  bool failed_ = false;
};

Sha256Digest Sha256(std::span<const uint8_t> data);

// SHA-256 of several pieces, as if they were one buffer.
Sha256Digest Sha256(std::initializer_list<std::span<const uint8_t>> pieces);

// Lower-case hex, two characters a byte.
std::string ToHex(std::span<const uint8_t> bytes);

// Exactly 2 * size hex characters (either case) into `size` bytes; nullopt otherwise.
std::optional<std::vector<uint8_t>> FromHex(std::string_view text, size_t size);
// The same into `out`, exactly 2 * out.size() characters; false (with `out` in any state) otherwise.
bool FromHex(std::string_view text, std::span<uint8_t> out);

}  // namespace quill::platform
