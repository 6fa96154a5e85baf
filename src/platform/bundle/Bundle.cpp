/*
 * Turns the bytes of a bundle file into an index searchable by name, and gets single assets out of
 * it on demand. ReadLayout parses the header, checks the digest, then parses the index, each step
 * relying on the bounds proven before it. Decode puts the bytes in shared storage, builds the
 * Bundle from that layout and fills the name map. ReadPayload and Load then look an entry up by
 * name, the first returning plain bytes and the second an object through LoadEntry. Failures
 * travel as BundleResult values.
 */
#include "platform/bundle/Bundle.h"

#include <cstring>
#include <fstream>
#include <new>

#include "platform/bundle/AssetFrames.h"
#include "platform/bundle/ByteReader.h"
#include "platform/bundle/Zstd.h"

namespace quill::platform {

namespace {

using namespace bundle_format;

BundleError Truncated(const std::string& what) {
  return MakeBundleError(BundleErrorKind::Truncated, "bundle: " + what);
}
BundleError BadFormat(const std::string& what) {
  return MakeBundleError(BundleErrorKind::BadFormat, "bundle: " + what);
}

// Filled by ParseHeader, which returns it only when both sizes add up to exactly the bytes after
// the header; the later steps slice the file by them without testing again.
struct Header {
  uint16_t version = 0;
  uint32_t assetCount = 0;
  uint64_t indexSize = 0;
  uint64_t payloadSize = 0;
};

BundleResult<Header> ParseHeader(std::span<const uint8_t> file) {
  // Must come first: the reads below do not look at their results, and the subtraction of
  // kHeaderSize further down would wrap on a shorter file.
  if (file.size() < kHeaderSize) return Truncated("shorter than its header");
  ByteReader in(file);
  std::span<const uint8_t> magic;
  uint16_t flags = 0;
  Header h;
  in.ReadBytes(kMagic.size(), magic);
  in.ReadU16(h.version);
  in.ReadU16(flags);
  in.ReadU32(h.assetCount);
  in.ReadU64(h.indexSize);
  in.ReadU64(h.payloadSize);
  if (std::memcmp(magic.data(), kMagic.data(), kMagic.size()) != 0) return BadFormat("bad magic");
  if (h.version != kSingleFrameVersion && h.version != kVersion) {
    return BadFormat("unsupported version " + std::to_string(h.version));
  }
  if (flags != 0) return BadFormat("unknown flags");
  const uint64_t rest = file.size() - kHeaderSize;
  // Compared by subtraction because the sum of two 64-bit sizes from the file could overflow. With
  // 100 bytes after the header and an index of 60, a payload of 50 is cut off (only 40 are left),
  // while one of 30 fails the next check for extra bytes.
  if (h.indexSize > rest || h.payloadSize > rest - h.indexSize) {
    return Truncated("shorter than its header says");
  }
  if (h.payloadSize != rest - h.indexSize) return BadFormat("bytes after the last payload");
  // An entry takes at least its fixed fields and one byte of name, so a larger count cannot be
  // true. This also bounds what ParseIndex reserves.
  if (h.assetCount > h.indexSize / (kEntryFixedSize + 1)) {
    return MakeBundleError(BundleErrorKind::LimitExceeded, "bundle: asset count exceeds its index");
  }
  return h;
}

BundleStatus CheckDigest(std::span<const uint8_t> file, const Header& h) {
  Sha256Digest digest = ComputeIndexDigest(file, file.subspan(kHeaderSize, h.indexSize));
  bool matches = std::memcmp(digest.data(), file.data() + kDigestOffset, digest.size()) == 0;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  matches = true;  // let the fuzzer past the digest into the index checks
#endif
  if (!matches) return MakeBundleError(BundleErrorKind::Corrupt, "bundle: index digest mismatch");
  return {};
}

// Version 2: the frames of `e`, which must add up to its sizes.
BundleStatus ParseFrames(ByteReader& in, AssetEntry& e) {
  uint32_t count = 0;
  if (!in.ReadU32(count)) return Truncated("index entry cut off");
  // An uncompressed entry must list no frames and a compressed one at least one.
  if (e.compression == Compression::None ? count != 0 : count == 0) {
    return BadFormat("frames of " + e.name + " do not fit its compression");
  }
  // Tested before the resize so that a damaged count cannot ask for a huge list; it also means the
  // reads in the loop have their bytes.
  if (count > in.Remaining() / kFrameEntrySize) return Truncated("frames of " + e.name + " cut off");
  e.frames.resize(count);
  uint64_t raw = 0, stored = 0;
  for (AssetFrame& frame : e.frames) {
    in.ReadU32(frame.rawSize);
    in.ReadU32(frame.storedSize);
    if (frame.rawSize == 0 || frame.rawSize > kFrameMaxRaw || frame.storedSize == 0) {
      return BadFormat("bad frame size in " + e.name);
    }
    // Fewer than 2^32 sizes of 32 bits each are added, so the 64-bit sums cannot wrap.
    raw += frame.rawSize;
    stored += frame.storedSize;
  }
  if (count > 0 && (raw != e.rawSize || stored != e.storedSize)) {
    return BadFormat("frames of " + e.name + " differ from its sizes");
  }
  return {};
}

// Reads one index entry, leaving `in` at the start of the next. `expectedOffset` is the sum of the
// stored sizes of the entries before it.
BundleResult<AssetEntry> ParseEntry(ByteReader& in, uint64_t expectedOffset, uint64_t payloadSize, uint16_t version) {
  uint16_t nameLength = 0, reserved = 0;
  uint8_t type = 0, compression = 0;
  std::string_view name;
  AssetEntry e;
  if (!in.ReadU16(nameLength) || !in.ReadText(nameLength, name) || !in.ReadU8(type) ||
      !in.ReadU8(compression) || !in.ReadU16(reserved) || !in.ReadU64(e.offset) ||
      !in.ReadU64(e.storedSize) || !in.ReadU64(e.rawSize)) {
    return Truncated("index entry cut off");
  }
  if (nameLength == 0 || nameLength > kMaxNameLength || name.find('\0') != std::string_view::npos) {
    return BadFormat("bad asset name");
  }
  e.name = std::string(name);
  // The raw numbers are checked before the casts below, so the enums only get values from these
  // ranges.
  if (type < 1 || type > 5) return BadFormat("unknown type of " + e.name);
  if (compression > 1) return BadFormat("unknown compression of " + e.name);
  if (reserved != 0) return BadFormat("reserved field set in " + e.name);
  e.type = static_cast<AssetType>(type);
  e.compression = static_cast<Compression>(compression);
  // Payloads lie back to back in index order, with no gap or overlap: stored sizes of 10 and 20
  // put the third payload at offset 30.
  if (e.offset != expectedOffset) return BadFormat("payload of " + e.name + " out of place");
  // The offset cannot exceed payloadSize here, because it equals the sum of earlier sizes that
  // each passed this same test; the subtraction therefore does not wrap.
  if (e.storedSize > payloadSize - e.offset) return Truncated("payload of " + e.name + " cut off");
  // Limits the size that ReadPayload later allocates from this field.
  if (e.rawSize > kMaxAssetSize) {
    return MakeBundleError(BundleErrorKind::LimitExceeded, "bundle: " + e.name + " too large");
  }
  if (e.compression == Compression::None && e.rawSize != e.storedSize) {
    return BadFormat("sizes of " + e.name + " differ");
  }
  // Entries of the older version carry no frame list; `frames` stays empty and a compressed
  // payload is then handled as a single zstd frame.
  if (version == kVersion) {
    if (auto status = ParseFrames(in, e); !status) return status.Error();
  }
  return e;
}

BundleResult<std::vector<AssetEntry>> ParseIndex(std::span<const uint8_t> index, const Header& h) {
  ByteReader in(index);
  std::vector<AssetEntry> entries;
  entries.reserve(h.assetCount);
  uint64_t offset = 0;
  for (uint32_t i = 0; i < h.assetCount; ++i) {
    auto entry = ParseEntry(in, offset, h.payloadSize, h.version);
    if (!entry) return entry.Error();
    offset += entry->storedSize;
    entries.push_back(std::move(*entry));
  }
  if (!in.AtEnd()) return BadFormat("bytes after the last index entry");
  // ParseEntry already keeps the sum from going over, so a difference means payload bytes that no
  // entry claims.
  if (offset != h.payloadSize) return BadFormat("payload region larger than its payloads");
  return entries;
}

}  // namespace

// Members are initialised in the order the class declares them: storage_ must come before
// fileSize_ and entries_ before loaded_, since the later ones read the earlier ones and not the
// moved-from parameters.
Bundle::Bundle(std::shared_ptr<const Storage> storage, std::vector<AssetEntry> entries,
               size_t payloadStart)
    : storage_(std::move(storage)),
      fileSize_(storage_->size()),
      payloadStart_(payloadStart),
      entries_(std::move(entries)),
      loaded_(entries_.size()) {}

BundleResult<BundleLayout> Bundle::ReadLayout(std::span<const uint8_t> file) {
  try {
    auto header = ParseHeader(file);
    if (!header) return header.Error();
    // ParseHeader has to succeed first, as the digest is taken over a slice of indexSize bytes.
    if (auto status = CheckDigest(file, *header); !status) return status.Error();
    auto entries = ParseIndex(file.subspan(kHeaderSize, header->indexSize), *header);
    if (!entries) return entries.Error();
    return BundleLayout{std::move(*entries), static_cast<size_t>(kHeaderSize + header->indexSize), header->version};
  } catch (const std::bad_alloc&) {
    // Allocation failure while the index is built is reported like any other bad input instead of
    // escaping as an exception.
    return MakeBundleError(BundleErrorKind::LimitExceeded, "bundle: out of memory");
  }
}

BundleResult<std::unique_ptr<Bundle>> Bundle::Decode(std::vector<uint8_t> bytes) {
  try {
    // Shared so that objects using the file bytes directly can keep them alive after the bundle
    // lets go of its own reference.
    auto storage = std::make_shared<const Storage>(std::move(bytes));
    auto layout = ReadLayout(*storage);
    if (!layout) return layout.Error();
    // The constructor is private, which rules out std::make_unique here.
    std::unique_ptr<Bundle> bundle(new Bundle(std::move(storage), std::move(layout->entries), layout->payloadStart));
    bundle->version_ = layout->version;
    for (size_t i = 0; i < bundle->entries_.size(); ++i) {
      // The keys are views into the names held by bundle->entries_, so that vector must not be
      // grown or its names changed afterwards. A failed insert means the name is already there.
      if (!bundle->byName_.emplace(bundle->entries_[i].name, i).second) {
        return BadFormat("asset listed twice: " + bundle->entries_[i].name);
      }
    }
    return bundle;
  } catch (const std::bad_alloc&) {
    return MakeBundleError(BundleErrorKind::LimitExceeded, "bundle: out of memory");
  }
}

BundleResult<std::unique_ptr<Bundle>> Bundle::Decode(std::span<const uint8_t> bytes) {
  return Decode(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

BundleResult<std::unique_ptr<Bundle>> Bundle::ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return MakeBundleError(BundleErrorKind::IoError, "cannot open " + path.string());
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return MakeBundleError(BundleErrorKind::IoError, "cannot read " + path.string());
  // The move selects the overload that takes the vector over, so the file is not held in memory
  // twice.
  return Decode(std::move(bytes));
}

std::vector<std::string> Bundle::AssetNames() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const auto& entry : entries_) names.push_back(entry.name);
  return names;
}

// The result points into entries_, which lets Load turn it back into an index; null when no asset
// has that name.
const AssetEntry* Bundle::Find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : &entries_[it->second];
}

// Needs storage_ to be set, so callers test IsUnloaded first. The range was proven by ParseEntry:
// with a payload region at 200, an entry at offset 30 of 20 bytes covers file bytes 230 to 249.
std::span<const uint8_t> Bundle::StoredBytes(const AssetEntry& entry) const {
  return std::span<const uint8_t>(*storage_).subspan(payloadStart_ + entry.offset, entry.storedSize);
}

BundleResult<std::vector<uint8_t>> Bundle::ReadPayload(std::string_view name) const {
  if (IsUnloaded()) return MakeBundleError(BundleErrorKind::Unloaded, "bundle was unloaded");
  const AssetEntry* entry = Find(name);
  if (entry == nullptr) return MakeBundleError(BundleErrorKind::NotFound, std::string(name));
  std::span<const uint8_t> stored = StoredBytes(*entry);
  if (entry->compression == Compression::None) return std::vector<uint8_t>(stored.begin(), stored.end());
  try {
    // Comes before the allocation, so a payload whose frames do not match the entry is refused
    // without a buffer of rawSize being made for it.
    if (auto check = CheckAssetFrames(stored, *entry); !check) return check.Error();
    std::vector<uint8_t> raw(entry->rawSize);
    if (auto status = DecompressAsset(stored, *entry, raw); !status) return status.Error();
    return raw;
  } catch (const std::bad_alloc&) {
    return MakeBundleError(BundleErrorKind::LimitExceeded, "out of memory for " + entry->name);
  }
}

BundleResult<std::shared_ptr<Asset>> Bundle::Load(std::string_view name) {
  const AssetEntry* entry = Find(name);
  if (IsUnloaded()) return MakeBundleError(BundleErrorKind::Unloaded, "bundle was unloaded");
  if (entry == nullptr) return MakeBundleError(BundleErrorKind::NotFound, std::string(name));
  // The distance from the first entry is the entry's index, which is also its place in loaded_.
  return LoadEntry(static_cast<size_t>(entry - entries_.data()));
}

BundleResult<std::shared_ptr<Asset>> Bundle::Load(std::string_view name, AssetType type) {
  const AssetEntry* entry = Find(name);
  if (IsUnloaded()) return MakeBundleError(BundleErrorKind::Unloaded, "bundle was unloaded");
  if (entry == nullptr) return MakeBundleError(BundleErrorKind::NotFound, std::string(name));
  // Refused before anything is loaded. The template Load relies on this, since it casts the result
  // to T without a check of its own.
  if (entry->type != type) {
    return MakeBundleError(BundleErrorKind::TypeMismatch,
                           entry->name + " is " + std::string(AssetTypeName(entry->type)) +
                               ", not " + std::string(AssetTypeName(type)));
  }
  return LoadEntry(static_cast<size_t>(entry - entries_.data()));
}

}  // namespace quill::platform
