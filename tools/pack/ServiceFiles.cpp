/*
 * Writes a service file together with its signatures, stopping at the first write that fails.
 */
#include "pack/ServiceFiles.h"

#include <system_error>

#include "pack/PackFiles.h"
#include "pack/SigningKey.h"
#include "platform/bundle/DetachedSignature.h"

namespace quill::pack {

namespace fs = std::filesystem;

fs::path ContentNamedSignatureFile(const fs::path& file, std::span<const uint8_t> bytes) {
  return file.parent_path() / platform::ContentNamedSignaturePath(file.filename().string(), bytes);
}

platform::BundleStatus WriteServiceFile(const fs::path& file, const std::string& servicePath,
                                        std::span<const uint8_t> bytes, const SigningKey* key) {
  const fs::path oldNamed = file.string() + std::string(platform::kSignatureSuffix);
  if (key == nullptr) {
    if (auto s = WriteFileAtomic(file, bytes); !s) return s;
    std::error_code ec;
    fs::remove(oldNamed, ec);
    return {};
  }
  // The signed message is built from the service path as well as the bytes, and the same signature
  // text goes under both names.
  const std::string signature =
      platform::FormatDetachedSignature(key->Sign(platform::DetachedSignatureMessage(servicePath, bytes)));
  // If this write fails, the file itself is still untouched, so devices keep getting the previous
  // copy.
  if (auto s = WriteTextAtomic(ContentNamedSignatureFile(file, bytes), signature); !s) return s;
  if (auto s = WriteFileAtomic(file, bytes); !s) return s;
  return WriteTextAtomic(oldNamed, signature);
}

}  // namespace quill::pack
