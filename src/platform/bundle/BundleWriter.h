#pragma once
// Builds a bundle file (format in BundleFormat.h). Used by the content pipeline and by tests.
// Output is reproducible: assets are written sorted by name (byte order) and zstd runs
// single-threaded at a fixed level, so equal input gives byte-identical files.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bundle/BundleFormat.h"
#include "platform/bundle/BundleResult.h"

namespace quill::platform {

class BundleWriter {
 public:
  explicit BundleWriter(int zstdLevel = 19) : zstdLevel_(zstdLevel) {}

  // With Compression::Zstd the payload is compressed, but stored as it is when compression does
  // not make it smaller (PNG, JPEG).
  void Add(std::string name, AssetType type, std::vector<uint8_t> content,
           Compression compression = Compression::None);

  // Fails on an empty or over-long name, a name given twice, or an asset over kMaxAssetSize.
  BundleResult<std::vector<uint8_t>> Finish() const;

 private:
  struct Input {
    std::string name;
    AssetType type;
    std::vector<uint8_t> content;
    Compression compression;
  };

  int zstdLevel_;
  std::vector<Input> inputs_;
};

}  // namespace quill::platform
