#pragma once
// Builds a bundle file (format in BundleFormat.h). Used by the content pipeline and by tests.
// Output is reproducible: assets are written sorted by name (byte order), frames are cut where the
// content says and each is compressed on its own, single-threaded, at a fixed level, so equal
// input gives byte-identical files whatever the number of threads that compress them.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/bundle/BundleFormat.h"
#include "platform/bundle/BundleResult.h"

namespace quill::platform {

class BundleWriter {
 public:
  // `maxVersion`: bundle_format::kVersion cuts an asset over kFrameMaxRaw into frames (and writes
  // such a bundle as version 2); kSingleFrameVersion keeps every asset one frame, for shells that
  // read version 1 only. A bundle without such an asset is version 1 either way.
  explicit BundleWriter(int zstdLevel = 19, uint16_t maxVersion = bundle_format::kVersion)
      : zstdLevel_(zstdLevel), maxVersion_(maxVersion) {}

  // With Compression::Zstd the payload is compressed, but stored as it is when compression does
  // not make it smaller (PNG, JPEG).
  void Add(std::string name, AssetType type, std::vector<uint8_t> content,
           Compression compression = Compression::None);

  // Fails on an empty or over-long name, a name given twice, or an asset over kMaxAssetSize.
  // Compresses on `threads` threads (0: one per core).
  BundleResult<std::vector<uint8_t>> Finish(unsigned threads = 1) const;

  // Finish of every writer, their assets compressed together on `threads` threads (0: one per
  // core). `finished`, when given, is told the index and file size of each bundle as it is done
  // (0 for one that failed), one call at a time, from any of the threads.
  static std::vector<BundleResult<std::vector<uint8_t>>> FinishAll(
      std::span<const BundleWriter* const> writers, unsigned threads,
      const std::function<void(size_t index, uint64_t bytes)>& finished = {});

 private:
  struct Input {
    std::string name;
    AssetType type;
    std::vector<uint8_t> content;
    Compression compression;
  };
  friend struct WriterJobs;

  int zstdLevel_;
  uint16_t maxVersion_;
  std::vector<Input> inputs_;
};

}  // namespace quill::platform
