/*
 * Computes SHA-256 through OpenSSL and converts bytes to and from hex. Both Sha256 functions run
 * on Sha256Stream, which takes pieces through Add and gives the digest once from Finish. An
 * OpenSSL failure sticks in `failed_` and comes out as the all-zero digest.
 */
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

// Piece boundaries leave no trace: "ab" and "c" give the digest of "abc".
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

namespace {

// The value of each hex digit, 0xFF for every other character.
constexpr std::array<uint8_t, 256> kHexValues = [] {
  std::array<uint8_t, 256> values{};
  values.fill(0xFF);
  for (int c = 0; c < 10; ++c) values['0' + c] = static_cast<uint8_t>(c);
  // Upper and lower case map to the same values, so FromHex takes either, though ToHex writes
  // lower case.
  for (int c = 0; c < 6; ++c) values['a' + c] = values['A' + c] = static_cast<uint8_t>(10 + c);
  return values;
}();

}  // namespace

// On a bad digit the whole of `out` has still been written, so its content counts only when true
// is returned; a wrong length leaves it untouched.
bool FromHex(std::string_view text, std::span<uint8_t> out) {
  if (text.size() != out.size() * 2) return false;
  uint8_t bad = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t hi = kHexValues[static_cast<uint8_t>(text[2 * i])];
    const uint8_t lo = kHexValues[static_cast<uint8_t>(text[2 * i + 1])];
    // Digits are at most 0x0F, so high bits appear only through a 0xFF, and one test after the
    // loop suffices. "a7" gives 0xA7 and leaves `bad` at 0x0F, which passes.
    bad |= static_cast<uint8_t>(hi | lo);
    out[i] = static_cast<uint8_t>(hi << 4 | (lo & 0x0F));
  }
  return (bad & 0xF0) == 0;
}

std::optional<std::vector<uint8_t>> FromHex(std::string_view text, size_t size) {
  std::vector<uint8_t> bytes(size);
  if (!FromHex(text, bytes)) return std::nullopt;
  return bytes;
}

}  // namespace quill::platform
