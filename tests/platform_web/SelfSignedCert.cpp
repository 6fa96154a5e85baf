/*
 * Makes a new P-256 key and a certificate signed with that same key, then writes both as PEM
 * files. The key comes first because the certificate carries its public half. The libcrypto
 * objects and open files are held by owning pointers, so a failed check can throw at any step
 * without leaking them.
 */
#include "platform_web/SelfSignedCert.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace quill::testing {

namespace {

template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509_free>>;
using Ext = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;
// unique_ptr does not call its deleter on null, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("making the test certificate failed: ") + what);
}

// The certificate is given as both issuer and subject. X509_add_ext stores a copy, so the
// extension made here is still freed on return.
void AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  Ext ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  Check(ext && X509_add_ext(cert, ext.get(), -1) == 1, "extension");
}

Cert SignedCert(EVP_PKEY* key) {
  Cert cert(X509_new());
  Check(cert != nullptr, "X509_new");
  // Versions count from zero, so 2 means X.509 v3, which extensions need.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Valid from an hour ago, which tolerates small clock differences, until a day from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  X509_set_pubkey(cert.get(), key);
  AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  // Signing comes last because the signature covers all the fields set above.
  Check(X509_sign(cert.get(), key, EVP_sha256()) > 0, "sign");
  return cert;
}

}  // namespace

CertFiles MakeSelfSignedCert(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  Key key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key");
  Cert cert = SignedCert(key.get());
  CertFiles files{folder / "test-cert.pem", folder / "test-key.pem"};
  File certOut(std::fopen(files.certificate.c_str(), "wb"));
  File keyOut(std::fopen(files.privateKey.c_str(), "wb"));
  Check(certOut && keyOut, "open files");
  Check(PEM_write_X509(certOut.get(), cert.get()) == 1, "write certificate");
  Check(PEM_write_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "write key");
  return files;
}

}  // namespace quill::testing
