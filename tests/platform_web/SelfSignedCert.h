#pragma once
// A throw-away self-signed certificate for 127.0.0.1 and localhost, made with libcrypto: the key
// and the certificate as PEM files in `folder`. The certificate doubles as the CA file.
#include <filesystem>

namespace quill::testing {

struct CertFiles {
  std::filesystem::path certificate;
  std::filesystem::path privateKey;
};

// Throws std::runtime_error when libcrypto fails.
CertFiles MakeSelfSignedCert(const std::filesystem::path& folder);

}  // namespace quill::testing
