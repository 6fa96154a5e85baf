// Damaged bundles: truncation, flipped bytes and lying header or index fields (with the digest
// recomputed, so the field checks themselves are reached) are errors, never crashes or over-reads.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleWriter.h"
#include "platform_bundle/Fixtures.h"

namespace quill::platform {
namespace {

using namespace bundle_format;
using testing::Bytes;

// Each line carries the length reached so far: the first is 27 characters long, so f0 is followed
// by f27. The lines differ yet compress well, and the same size always gives the same text, which
// lets tests compare against a fresh call.
std::string Text(size_t size) {
  std::string text;
  while (text.size() < size) text += "function f" + std::to_string(text.size()) + "() return 1 end\n";
  return text.substr(0, size);
}

// One asset named "a1" (and "a2" when `two`), compressed as asked.
std::vector<uint8_t> Good(Compression compression, bool two = false) {
  // Without an argument the writer produces format 1, whose index entry ends at the raw size. The
  // offsets used on these bundles rely on that.
  BundleWriter writer;
  writer.Add("a1", AssetType::Bytes, Bytes(Text(2000)), compression);
  if (two) writer.Add("a2", AssetType::Bytes, Bytes("second"), compression);
  return *writer.Finish();
}

// Reads a little-endian number of up to 8 bytes, so the bytes 01 02 give 0x0201, or 513. The cast
// comes before the shift because a byte would otherwise be promoted to int, too narrow for shifts
// of 32 and more. The caller keeps the range inside the buffer.
uint64_t Get(const std::vector<uint8_t>& b, size_t at, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) v |= static_cast<uint64_t>(b[at + i]) << (8 * i);
  return v;
}

// The inverse of Get: it writes the lowest byte first and drops bits of v beyond the width.
void Put(std::vector<uint8_t>& b, size_t at, size_t width, uint64_t v) {
  for (size_t i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Call it after the last change to the header or index, since the digest is taken over the bytes
// as they stand.
void Reseal(std::vector<uint8_t>& b) {
  // This size may itself be a planted lie. The all-ones value equals std::dynamic_extent, so
  // subspan then takes everything after the header; another size past the end would break the
  // precondition of subspan.
  const size_t indexSize = Get(b, 16, 8);
  Sha256Digest digest = ComputeIndexDigest(b, std::span<const uint8_t>(b).subspan(kHeaderSize, indexSize));
  std::memcpy(b.data() + kDigestOffset, digest.data(), digest.size());
}

// Offsets inside the first index entry, whose name has two bytes.
constexpr size_t kEntry = kHeaderSize, kName = kEntry + 2, kType = kName + 2, kComp = kType + 1,
                 kReserved = kComp + 1, kOffset = kReserved + 2, kStored = kOffset + 8, kRaw = kStored + 8;

TEST(BundleDamage, EveryTruncationIsAnError) {
  for (Compression compression : {Compression::None, Compression::Zstd}) {
    std::vector<uint8_t> good = Good(compression, true);
    // Stops one byte short of the full size, so the cuts fall in the header, the index and the
    // payloads of both assets.
    for (size_t size = 0; size < good.size(); ++size) {
      auto bundle = Bundle::Decode(std::span<const uint8_t>(good.data(), size));
      ASSERT_FALSE(bundle) << "size " << size;
    }
  }
}

TEST(BundleDamage, EveryFlippedHeaderOrIndexByteIsAnError) {
  std::vector<uint8_t> good = Good(Compression::Zstd, true);
  const size_t end = kHeaderSize + Get(good, 16, 8);
  for (size_t at = 0; at < end; ++at) {
    std::vector<uint8_t> damaged = good;
    // There is no Reseal here, so a flip that leaves a field plausible, such as another letter in
    // a name, must still be caught by the digest.
    damaged[at] ^= 0x01;
    ASSERT_FALSE(Bundle::Decode(std::move(damaged))) << "byte " << at;
  }
}

TEST(BundleDamage, FlippedZstdPayloadBytesNeverLoadWrongContent) {
  std::vector<uint8_t> good = Good(Compression::Zstd);
  const size_t start = kHeaderSize + Get(good, 16, 8);
  // Had the 2000 bytes been stored as they are, the loop would not exercise the decompressor at
  // all.
  ASSERT_LT(good.size() - start, 1000u);  // really compressed
  for (size_t at = start; at < good.size(); ++at) {
    std::vector<uint8_t> damaged = good;
    damaged[at] ^= 0x10;
    auto bundle = Bundle::Decode(std::move(damaged));
    ASSERT_TRUE(bundle);  // the digest covers header and index only
    auto text = (*bundle)->Load<BytesAsset>("a1");
    // A failed load is fine, and so is a flip that does not affect the output. Success with any
    // other text is not.
    if (text) {
      EXPECT_EQ((*text)->Text(), Text(2000)) << "byte " << at;
    }
  }
}

// One lie: Put writes `value` over `width` bytes at `at`, and Decode must answer with `kind`.
// `zstd` picks the compression of the bundle that is damaged.
struct FieldCase {
  const char* what;
  bool zstd;
  size_t at, width;
  uint64_t value;
  BundleErrorKind kind;
};

TEST(BundleDamage, LyingFieldsAreRejectedEvenWithAValidDigest) {
  const uint64_t huge = ~uint64_t{0};
  // The uncompressed payload is 2000 bytes, so 2001 and 1999 miss by one on either side. The
  // absurd raw size needs zstd, because without compression a raw size that differs from the
  // stored one is already BadFormat.
  const FieldCase cases[] = {
      {"a version this shell does not know", false, 8, 2, 3, BundleErrorKind::BadFormat},
      {"format 1 entries read as format 2", false, 8, 2, 2, BundleErrorKind::Truncated},
      {"flags set", false, 10, 2, 1, BundleErrorKind::BadFormat},
      {"huge asset count", false, 12, 4, 0xFFFFFFFF, BundleErrorKind::LimitExceeded},
      {"no assets but an entry", false, 12, 4, 0, BundleErrorKind::BadFormat},
      {"huge index", false, 16, 8, huge, BundleErrorKind::Truncated},
      {"payload longer than the file", false, 24, 8, 2001, BundleErrorKind::Truncated},
      {"payload shorter than the file", false, 24, 8, 1999, BundleErrorKind::BadFormat},
      {"name length past the index", false, kEntry, 2, 0xFFFF, BundleErrorKind::Truncated},
      {"NUL in the name", false, kName, 1, 0, BundleErrorKind::BadFormat},
      {"type 0", false, kType, 1, 0, BundleErrorKind::BadFormat},
      {"type 9", false, kType, 1, 9, BundleErrorKind::BadFormat},
      {"compression 2", false, kComp, 1, 2, BundleErrorKind::BadFormat},
      {"reserved set", false, kReserved, 2, 1, BundleErrorKind::BadFormat},
      {"payload out of place", false, kOffset, 8, 1, BundleErrorKind::BadFormat},
      {"offset overflows", false, kOffset, 8, huge, BundleErrorKind::BadFormat},
      {"stored size overflows", false, kStored, 8, huge, BundleErrorKind::Truncated},
      {"raw size differs uncompressed", false, kRaw, 8, 5, BundleErrorKind::BadFormat},
      {"raw size absurd", true, kRaw, 8, uint64_t{1} << 40, BundleErrorKind::LimitExceeded},
  };
  for (const FieldCase& c : cases) {
    // Built anew for each case, so lies do not add up and the expected kind belongs to this field
    // alone.
    std::vector<uint8_t> damaged = Good(c.zstd ? Compression::Zstd : Compression::None);
    Put(damaged, c.at, c.width, c.value);
    Reseal(damaged);
    auto bundle = Bundle::Decode(std::move(damaged));
    ASSERT_FALSE(bundle) << c.what;
    EXPECT_EQ(bundle.Error().kind, c.kind) << c.what << ": " << bundle.Error().ToString();
  }
}

// Format 2: the frame list of "a1" follows its raw size.
TEST(BundleDamage, LyingFramesAreRejectedOnDecodeOrLoad) {
  BundleWriter writer(1);
  // 6 << 20 is 6291456 bytes, enough to be split into at least two frames, which the last case
  // needs.
  writer.Add("a1", AssetType::Bytes, Bytes(Text(6 << 20)), Compression::Zstd);
  const std::vector<uint8_t> good = *writer.Finish();
  ASSERT_EQ(Get(good, 8, 2), kVersion);
  // A 4-byte frame count comes first, then 8 bytes per frame: the raw size and the stored size, 4
  // bytes each. The second frame's raw size is therefore at first + 8.
  const size_t count = kRaw + 8, first = count + 4;
  ASSERT_GE(Get(good, count, 4), 2u);
  const uint64_t raw0 = Get(good, first, 4), raw1 = Get(good, first + 8, 4);
  struct Case {
    const char* what;
    std::vector<std::pair<size_t, uint64_t>> fields;  // 4-byte fields set
    BundleErrorKind kind;
    bool decodes;  // the lie shows only when the asset is loaded
  };
  // In the last case one byte moves from the first frame to the second, so the sum still matches
  // the asset and Decode accepts it. Only decompressing the frames shows that the sizes are wrong.
  const Case cases[] = {
      {"no frames for a zstd asset", {{count, 0}}, BundleErrorKind::BadFormat, false},
      {"more frames than the index holds", {{count, 0xFFFFFFFF}}, BundleErrorKind::Truncated, false},
      {"an empty frame", {{first, 0}}, BundleErrorKind::BadFormat, false},
      {"a frame over the longest", {{first, kFrameMaxRaw + 1}}, BundleErrorKind::BadFormat, false},
      {"stored sizes that do not add up", {{first + 4, Get(good, first + 4, 4) + 1}}, BundleErrorKind::BadFormat, false},
      {"raw sizes that add up but lie", {{first, raw0 - 1}, {first + 8, raw1 + 1}}, BundleErrorKind::Corrupt, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = good;
    for (const auto& [at, value] : c.fields) Put(damaged, at, 4, value);
    Reseal(damaged);
    auto bundle = Bundle::Decode(std::move(damaged));
    ASSERT_EQ(static_cast<bool>(bundle), c.decodes) << c.what;
    // A rejected bundle has no asset to load, so the error comes from Decode or from Load,
    // depending on which one found the lie.
    const BundleError error = bundle ? (*bundle)->Load("a1").Error() : bundle.Error();
    EXPECT_EQ(error.kind, c.kind) << c.what << ": " << error.ToString();
  }
  // The control: the untouched bundle decodes and yields its full size, so the failures above come
  // from the changed fields.
  auto intact = Bundle::Decode(good);
  ASSERT_TRUE(intact);
  EXPECT_EQ((*intact)->ReadPayload("a1")->size(), size_t{6} << 20);
}

TEST(BundleDamage, DuplicateNamesAndTrailingBytesAreRejected) {
  std::vector<uint8_t> twice = Good(Compression::None, true);
  // The first entry ends 8 bytes after kRaw, and the second starts with its 2-byte name length.
  // Changing the second letter of its name turns "a2" into "a1".
  const size_t secondName = kRaw + 8 + 2;
  ASSERT_EQ(twice[secondName + 1], '2');
  twice[secondName + 1] = '1';
  Reseal(twice);
  EXPECT_FALSE(Bundle::Decode(std::move(twice)));

  std::vector<uint8_t> longer = Good(Compression::None);
  // No Reseal is needed, as the digest does not cover bytes after the index. The extra byte has to
  // be noticed by comparing sizes.
  longer.push_back(0);
  auto bundle = Bundle::Decode(std::move(longer));
  ASSERT_FALSE(bundle);
  EXPECT_EQ(bundle.Error().kind, BundleErrorKind::BadFormat);
}

TEST(BundleDamage, ZstdSizeThatDisagreesWithTheFrameFailsOnLoad) {
  std::vector<uint8_t> damaged = Good(Compression::Zstd);
  // One more than the real 2000 bytes: plausible enough for Decode, which does not decompress, so
  // the mismatch appears on Load.
  Put(damaged, kRaw, 8, 2001);
  Reseal(damaged);
  auto bundle = Bundle::Decode(std::move(damaged));
  ASSERT_TRUE(bundle);
  auto text = (*bundle)->Load("a1");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.Error().kind, BundleErrorKind::Corrupt);
}

TEST(BundleDamage, UndecodablePayloadFailsItsLoadOnly) {
  BundleWriter writer;
  writer.Add("bad.png", AssetType::Texture, Bytes("not an image"));
  // Valid JSON, but an array, so parsing alone would not reject it as a prefab.
  writer.Add("bad.prefab", AssetType::Prefab, Bytes("[1, 2]"));
  writer.Add("bad.wav", AssetType::Audio, Bytes("RIFF"));
  writer.Add("bad.manifest", AssetType::Manifest, Bytes("QMANIFST"));
  writer.Add("good.txt", AssetType::Bytes, Bytes("fine"));
  auto bundle = Bundle::Decode(*writer.Finish());
  ASSERT_TRUE(bundle);
  for (const char* name : {"bad.png", "bad.prefab", "bad.wav", "bad.manifest"}) {
    auto loaded = (*bundle)->Load(name);
    ASSERT_FALSE(loaded) << name;
    // The message has to name the asset, so that a failed load can be traced to its entry.
    EXPECT_NE(loaded.Error().message.find(name), std::string::npos) << loaded.Error().message;
  }
  // Loaded after four failures from the same bundle, to show that they leave the other assets
  // usable.
  auto good = (*bundle)->Load<BytesAsset>("good.txt");
  ASSERT_TRUE(good);
  EXPECT_EQ((*good)->Text(), "fine");
}

}  // namespace
}  // namespace quill::platform
