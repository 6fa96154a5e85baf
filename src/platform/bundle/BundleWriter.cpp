/*
 * Collects assets in memory and lays them out as one bundle: header, index digest, index, then
 * payloads. Add only queues its input; checking, compression and layout wait for Finish, which
 * sorts the queue, prepares each asset and works out offsets before it writes any byte of the
 * file. Finish leaves the queue unchanged, so it can be called again after further Adds.
 */
#include "platform/bundle/BundleWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/bundle/ByteReader.h"
#include "platform/bundle/Zstd.h"

namespace quill::platform {

using namespace bundle_format;

void BundleWriter::Add(std::string name, AssetType type, std::vector<uint8_t> content,
                       Compression compression) {
  inputs_.push_back(Input{std::move(name), type, std::move(content), compression});
}

namespace {
struct Prepared {
  // Points into the writer's inputs_, so a Prepared must not outlive that vector or survive an
  // Add; Finish keeps them local.
  const std::string* name;
  AssetType type;
  Compression compression;
  std::vector<uint8_t> stored;
  uint64_t rawSize;
};

BundleResult<Prepared> Prepare(const std::string& name, AssetType type,
                               const std::vector<uint8_t>& content, Compression compression,
                               int level) {
  if (name.empty() || name.size() > kMaxNameLength || name.find('\0') != std::string::npos) {
    return MakeBundleError(BundleErrorKind::BadFormat, "bad asset name: " + name);
  }
  if (content.size() > kMaxAssetSize) {
    return MakeBundleError(BundleErrorKind::LimitExceeded, name + " is too large");
  }
  // Starts as an uncompressed copy and is switched to zstd only on a strict gain. For 1000 bytes
  // that pack to 400, stored holds 400 and rawSize stays 1000; if they pack to 1000 or more, the
  // copy stays and the type is None.
  Prepared p{&name, type, Compression::None, content, content.size()};
  if (compression == Compression::Zstd) {
    auto packed = ZstdCompress(content, level);
    if (!packed) return packed.Error();
    if (packed->size() < content.size()) {
      p.compression = Compression::Zstd;
      p.stored = std::move(*packed);
    }
  }
  return p;
}

void AppendEntry(std::vector<uint8_t>& index, const Prepared& p, uint64_t offset) {
  // The name has no terminator, so its length must come first for a reader to find the fields
  // after it.
  AppendLittleEndian(index, static_cast<uint16_t>(p.name->size()));
  index.insert(index.end(), p.name->begin(), p.name->end());
  AppendLittleEndian(index, static_cast<uint8_t>(p.type));
  AppendLittleEndian(index, static_cast<uint8_t>(p.compression));
  AppendLittleEndian(index, uint16_t{0});
  AppendLittleEndian(index, offset);
  AppendLittleEndian(index, static_cast<uint64_t>(p.stored.size()));
  AppendLittleEndian(index, p.rawSize);
}
}  // namespace

BundleResult<std::vector<uint8_t>> BundleWriter::Finish() const {
  std::vector<const Input*> order;
  for (const Input& input : inputs_) order.push_back(&input);
  // Sorting pointers avoids moving the contents, and it puts equal names side by side, which the
  // duplicate check below relies on.
  std::sort(order.begin(), order.end(), [](const Input* a, const Input* b) { return a->name < b->name; });
  std::vector<Prepared> prepared;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && order[i]->name == order[i - 1]->name) {
      return MakeBundleError(BundleErrorKind::BadFormat, "asset added twice: " + order[i]->name);
    }
    auto p = Prepare(order[i]->name, order[i]->type, order[i]->content, order[i]->compression, zstdLevel_);
    if (!p) return p.Error();
    prepared.push_back(std::move(*p));
  }
  std::vector<uint8_t> index;
  uint64_t payloadSize = 0;
  for (const Prepared& p : prepared) {
    // Offsets count from the start of the payload area, not of the file: stored sizes 10, 20 and 5
    // give offsets 0, 10 and 30, and payloadSize ends at 35. The payload loop at the end must keep
    // this same order.
    AppendEntry(index, p, payloadSize);
    payloadSize += p.stored.size();
  }
  std::vector<uint8_t> out(kMagic.begin(), kMagic.end());
  AppendLittleEndian(out, kVersion);
  AppendLittleEndian(out, uint16_t{0});
  AppendLittleEndian(out, static_cast<uint32_t>(prepared.size()));
  AppendLittleEndian(out, static_cast<uint64_t>(index.size()));
  AppendLittleEndian(out, payloadSize);
  // Must run here, while out holds just the header fields that precede the digest.
  Sha256Digest digest = ComputeIndexDigest(out, index);
  out.insert(out.end(), digest.begin(), digest.end());
  out.insert(out.end(), index.begin(), index.end());
  for (const Prepared& p : prepared) out.insert(out.end(), p.stored.begin(), p.stored.end());
  return out;
}

}  // namespace quill::platform
