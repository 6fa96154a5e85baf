#include "platform/bundle/Ed25519.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "platform/bundle/Digest.h"

namespace quill::platform {

namespace {
struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

std::string_view Trim(std::string_view text) {
  const char* space = " \t\r\n";
  size_t first = text.find_first_not_of(space);
  // Blank text becomes an empty view, which FromHex then rejects because it wants 64 characters.
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}
}  // namespace

std::optional<Ed25519PublicKey> ParseEd25519PublicKey(std::string_view hexText) {
  auto bytes = FromHex(Trim(hexText), kEd25519PublicKeySize);
  if (!bytes) return std::nullopt;
  Ed25519PublicKey key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

BundleStatus VerifyEd25519(std::span<const uint8_t> publicKey, std::span<const uint8_t> message,
                           std::span<const uint8_t> signature) {
  if (publicKey.size() != kEd25519PublicKeySize) {
    return MakeBundleError(BundleErrorKind::BadKey, "Ed25519 public key must be 32 bytes");
  }
  if (signature.size() != kEd25519SignatureSize) {
    return MakeBundleError(BundleErrorKind::BadSignature, "Ed25519 signature must be 64 bytes");
  }
  std::unique_ptr<EVP_PKEY, PkeyDeleter> key(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
  if (!key) return MakeBundleError(BundleErrorKind::BadKey, "not an Ed25519 public key");
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return MakeBundleError(BundleErrorKind::BadKey, "cannot set up Ed25519 verification");
  }
  int verified = EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(),
                                  message.size());
  if (verified != 1) {
    return MakeBundleError(BundleErrorKind::BadSignature, "the signature does not verify with the key");
  }
  return {};
}

}  // namespace quill::platform
