/*
 * Wraps an OpenSSL Ed25519 private key so the pack tool can load or generate it, sign with it and
 * write it out as key files. ReadPem and Generate are the ways in, and both hand a raw key to the
 * private constructor, so a SigningKey starts out owning a non-null key. Expected failures travel
 * as BundleResult values, and OpenSSL objects sit in unique_ptrs that free them on early returns.
 * GenerateKeyFiles joins generation, PEM encoding and the two file writes; ReadPublicKey reads the
 * public half back.
 */
#include "pack/SigningKey.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

#include "pack/PackFiles.h"
#include "platform/bundle/Digest.h"

namespace quill::pack {

namespace fs = std::filesystem;
using platform::BundleErrorKind;
using platform::BundleResult;
using platform::MakeBundleError;

namespace {
struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct CtxDeleter {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
}  // namespace

// Defined here because the header only forward-declares evp_pkey_st, which keeps the OpenSSL
// headers out of every file that includes it.
void SigningKey::Deleter::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

BundleResult<SigningKey> SigningKey::ReadPem(const fs::path& path) {
  auto text = ReadFileBytes(path);
  if (!text) return text.Error();
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(text->data(), static_cast<int>(text->size())));
  // With no password callback given, OpenSSL falls back to its default one, which asks on the
  // terminal if the PEM is encrypted.
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
  // A failed parse and a key of another type, such as RSA, share this branch, since EVP_PKEY_free
  // accepts null. The key is still a raw pointer here, so it must be freed by hand.
  if (key == nullptr || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
    EVP_PKEY_free(key);
    return MakeBundleError(BundleErrorKind::BadKey, path.string() + " is not an Ed25519 private key");
  }
  return SigningKey(key);
}

BundleResult<SigningKey> SigningKey::Generate() {
  std::unique_ptr<EVP_PKEY_CTX, CtxDeleter> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &key) != 1) {
    return MakeBundleError(BundleErrorKind::BadKey, "cannot generate an Ed25519 key");
  }
  return SigningKey(key);
}

std::array<uint8_t, platform::kEd25519SignatureSize> SigningKey::Sign(
    std::span<const uint8_t> message) const {
  std::array<uint8_t, platform::kEd25519SignatureSize> signature{};
  size_t length = signature.size();
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  // Signing with a key that loaded fails only when libcrypto cannot allocate; the all-zero
  // signature that is left then never verifies.
  if (ctx && EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) == 1) {
    // Ed25519 hashes internally, so the context was set up without a digest and the whole message
    // goes through in one call. On entry length holds the buffer's capacity.
    EVP_DigestSign(ctx.get(), signature.data(), &length, message.data(), message.size());
  }
  return signature;
}

platform::Ed25519PublicKey SigningKey::PublicKey() const {
  platform::Ed25519PublicKey raw{};
  size_t length = raw.size();
  EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &length);
  return raw;
}

std::string SigningKey::PublicKeyHex() const { return platform::ToHex(PublicKey()); }

std::string SigningKey::PrivatePem() const {
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
  // The null cipher and passphrase leave the PEM unencrypted, so the file's mode is what protects
  // it on disk.
  if (!bio || PEM_write_bio_PKCS8PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr,
                                            nullptr) != 1) {
    return {};
  }
  // The pointer refers to memory the BIO owns, so the text is copied into the string before bio is
  // freed on return.
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

// Created owner-only and exclusively, so an existing key is never replaced and nobody else can
// read the new one at any moment.
static platform::BundleStatus WritePrivateFile(const fs::path& path, const std::string& pem) {
  std::error_code ec;
  // The error code is not inspected: if the folder could not be made, the open below fails and
  // reports it.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return PackFailure("cannot create " + path.string());
  size_t done = 0;
  // write may accept fewer bytes than asked, so the loop resumes at the offset already reached.
  while (done < pem.size()) {
    ssize_t n = ::write(fd, pem.data() + done, pem.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == pem.size() && ::fsync(fd) == 0;
  // close comes first in the expression so the descriptor is released even when writing or syncing
  // has failed.
  ok = ::close(fd) == 0 && ok;
  if (!ok) return PackFailure("cannot write " + path.string());
  return {};
}

BundleResult<std::string> GenerateKeyFiles(const fs::path& prefix) {
  fs::path keyPath = prefix, pubPath = prefix;
  // Appending keeps dots in the prefix: "release.v2" gives "release.v2.key", where
  // replace_extension would give "release.key".
  keyPath += ".key";
  pubPath += ".pub";
  if (fs::exists(keyPath) || fs::exists(pubPath)) {
    return MakeBundleError(BundleErrorKind::IoError, keyPath.string() + " or .pub exists already");
  }
  auto key = SigningKey::Generate();
  if (!key) return key.Error();
  std::string pem = key->PrivatePem();
  if (pem.empty()) return MakeBundleError(BundleErrorKind::BadKey, "cannot encode the private key");
  // The private key goes to disk before the public one, so a .pub file is not produced for a key
  // that could not be saved.
  if (auto status = WritePrivateFile(keyPath, pem); !status) return status.Error();
  std::string hex = key->PublicKeyHex();
  if (auto status = WriteTextAtomic(pubPath, hex + "\n"); !status) return status.Error();
  return hex;
}

BundleResult<platform::Ed25519PublicKey> ReadPublicKey(const std::string& hexOrPath) {
  // The argument is tried as key text first, so a file whose name itself parses as a key is not
  // opened.
  if (auto key = platform::ParseEd25519PublicKey(hexOrPath)) return *key;
  auto bytes = ReadFileBytes(hexOrPath);
  if (!bytes) return MakeBundleError(BundleErrorKind::BadKey, "not a key or readable file: " + hexOrPath);
  std::string text(bytes->begin(), bytes->end());
  if (auto key = platform::ParseEd25519PublicKey(text)) return *key;
  return MakeBundleError(BundleErrorKind::BadKey, hexOrPath + " does not hold a public key");
}

}  // namespace quill::pack
