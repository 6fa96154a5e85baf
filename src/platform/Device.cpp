/*
 * Builds the device facts from Linux system files, with fallbacks where a file gives nothing.
 * Device() keeps the result in a static and returns it by mutable reference, so an override stays
 * for later callers.
 */
#include "platform/Device.h"

#include <openssl/evp.h>
#include <sys/utsname.h>

#include <array>
#include <fstream>
#include <iterator>

namespace quill::platform {

static std::string FirstLine(const char* file) {
  // A file that cannot be opened gives an empty string, which is what makes ReadDevice try its
  // fallback.
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

static std::string HexSha256(const std::string& text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr);
  static const char* kHex = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    // High half first: the byte 0x3A becomes "3a".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

static DeviceInfo ReadDevice() {
  DeviceInfo info;
  info.model = FirstLine("/sys/devices/virtual/dmi/id/product_name");
  if (info.model.empty()) {
    utsname name{};
    info.model = uname(&name) == 0 ? std::string("desktop ") + name.machine : "desktop";
  }
  std::string machineId = FirstLine("/etc/machine-id");
  if (machineId.empty()) machineId = FirstLine("/proc/sys/kernel/random/boot_id");
  // Keeps 32 of the 64 hex digits, the first 128 bits of the digest.
  info.uniqueIdentifier = HexSha256("quill-device:" + machineId).substr(0, 32);
  return info;
}

DeviceInfo& Device() {
  static DeviceInfo info = ReadDevice();
  return info;
}

}  // namespace quill::platform
