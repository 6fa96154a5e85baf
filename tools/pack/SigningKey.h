#pragma once
// Ed25519 signing keys of the content pipeline. A private key lives in a PEM (PKCS#8) file that
// only its owner may read; the public key is written as 64 hex characters, the form the shell's
// build settings carry.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "platform/bundle/BundleResult.h"
#include "platform/bundle/Ed25519.h"

struct evp_pkey_st;

namespace quill::pack {

class SigningKey {
 public:
  static platform::BundleResult<SigningKey> ReadPem(const std::filesystem::path& path);
  static platform::BundleResult<SigningKey> Generate();

  std::array<uint8_t, platform::kEd25519SignatureSize> Sign(std::span<const uint8_t> message) const;
  platform::Ed25519PublicKey PublicKey() const;
  std::string PublicKeyHex() const;
  std::string PrivatePem() const;

 private:
  struct Deleter {
    void operator()(evp_pkey_st* key) const;
  };
  explicit SigningKey(evp_pkey_st* key) : key_(key) {}
  std::unique_ptr<evp_pkey_st, Deleter> key_;
};

// Writes <prefix>.key (private, mode 0600) and <prefix>.pub (public hex and a line feed). Refuses to
// replace an existing key file. Returns the public key hex.
platform::BundleResult<std::string> GenerateKeyFiles(const std::filesystem::path& prefix);

// A public key given as 64 hex characters or as the path of a file holding them.
platform::BundleResult<platform::Ed25519PublicKey> ReadPublicKey(const std::string& hexOrPath);

}  // namespace quill::pack
