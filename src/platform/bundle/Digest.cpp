#include "platform/bundle/Digest.h"

#include <openssl/evp.h>

namespace quill::platform {

Sha256Stream::Sha256Stream() : ctx_(EVP_MD_CTX_new()) {
  failed_ = ctx_ == nullptr || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1;
}

Sha256Stream::~Sha256Stream() { EVP_MD_CTX_free(ctx_); }

void Sha256Stream::Add(std::span<const uint8_t> piece) {
  if (!failed_ && EVP_DigestUpdate(ctx_, piece.data(), piece.size()) != 1) failed_ = true;
}

Sha256Digest Sha256Stream::Finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  if (failed_ || EVP_DigestFinal_ex(ctx_, digest.data(), &length) != 1) return Sha256Digest{};
  failed_ = true;  // a second Finish gives the zero digest, not a digest of nothing
  return digest;
}

Sha256Digest Sha256(std::initializer_list<std::span<const uint8_t>> pieces) {
  Sha256Stream stream;
  for (auto piece : pieces) stream.Add(piece);
  return stream.Finish();
}

Sha256Digest Sha256(std::span<const uint8_t> data) { return Sha256({data}); }

std::string ToHex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::vector<uint8_t>> FromHex(std::string_view text, size_t size) {
  if (text.size() != size * 2) return std::nullopt;
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    int hi = HexValue(text[2 * i]);
    int lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return bytes;
}

}  // namespace quill::platform
