// Format 2: a large compressed asset is cut into frames where its content says, every asset type
// loads back from such a bundle, an edit changes only the frames around it, and files of format 1
// (written before frames, as devices hold them) read as before and are still what the writer
// makes of content without large assets.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "platform/bundle/Audio.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleManifest.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/bundle/FramePatch.h"
#include "platform/bundle/Prefab.h"
#include "platform/bundle/Texture.h"
#include "platform_bundle/Fixtures.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;
using namespace bundle_format;
using testing::Bytes;

// Lines of a data table, varied enough that the cuts fall where the content says.
std::vector<uint8_t> Table(size_t size, uint32_t seed) {
  // The fixed seed matters: a second call with the same size and seed gives the same bytes, which
  // lets a test rebuild its input for comparison.
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    text += "{\"id\":" + std::to_string(random() % 100000) + ",\"name\":\"item" + std::to_string(random() % 977) +
            "\",\"price\":" + std::to_string(random() % 5000) + "},\n";
  }
  // The loop stops only after passing the size, so the last row is usually cut in the middle; the
  // callers need the exact byte count, not valid JSON.
  text.resize(size);
  return {text.begin(), text.end()};
}

// A failed decode is recorded and comes back as null, so a caller that goes on to use the bundle
// should assert on it first.
std::unique_ptr<Bundle> Written(const BundleWriter& writer) {
  auto bytes = writer.Finish(4);
  EXPECT_TRUE(bytes) << bytes.Error().ToString();
  auto bundle = Bundle::Decode(std::move(*bytes));
  EXPECT_TRUE(bundle) << bundle.Error().ToString();
  return bundle ? std::move(*bundle) : nullptr;
}

TEST(BundleFrames, ALargeAssetIsCutIntoFramesAndEveryAssetTypeLoadsBack) {
  const std::vector<uint8_t> table = Table(11 << 20, 1);
  // Two little-endian 16-bit samples, 0x4000 and 0xC000, that is 16384 and -16384.
  const std::vector<uint8_t> pcm = {0x00, 0x40, 0x00, 0xC0};
  // The second constructor argument caps the format: the same assets are written once with frames
  // allowed and once held to format 1, and both bundles must load alike.
  for (const uint16_t newest : {kVersion, kSingleFrameVersion}) {
    BundleWriter writer(3, newest);
    writer.Add("table.json", AssetType::Bytes, table, Compression::Zstd);
    writer.Add("click.wav", AssetType::Audio, testing::MakeWav({1, 1, 22050, 16, false, pcm, {}, 0}), Compression::Zstd);
    writer.Add("icon.png", AssetType::Texture, testing::MakePng(3, 2), Compression::Zstd);
    writer.Add("photo.jpg", AssetType::Texture, testing::MakeJpeg(8, 8), Compression::Zstd);
    writer.Add("panel.prefab", AssetType::Prefab, Bytes(R"({"name":"Panel","children":[{"name":"Icon"}]})"),
               Compression::Zstd);
    writer.Add("main.lua", AssetType::Bytes, Table(4000, 2), Compression::Zstd);
    auto bundle = Written(writer);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->FormatVersion(), newest);

    const AssetEntry& big = *bundle->Find("table.json");
    if (newest == kVersion) {
      // At least three frames are needed for the size checks below to mean something, since the
      // last frame is exempt from the minimum.
      ASSERT_GE(big.frames.size(), 3u);
      uint64_t raw = 0;
      for (size_t f = 0; f < big.frames.size(); ++f) {
        EXPECT_LE(big.frames[f].rawSize, kFrameMaxRaw);
        // The last frame holds whatever remains after the final cut, so it alone may be smaller
        // than kFrameMinRaw.
        if (f + 1 < big.frames.size()) {
          EXPECT_GE(big.frames[f].rawSize, kFrameMinRaw);
        }
        raw += big.frames[f].rawSize;
      }
      EXPECT_EQ(raw, table.size());
      // In format 2 a small asset still lists one frame, while in format 1 the frame list is empty
      // even for the large one.
      EXPECT_EQ(bundle->Find("main.lua")->frames.size(), 1u);
    } else {
      EXPECT_TRUE(big.frames.empty());
    }
    auto loaded = bundle->Load<BytesAsset>("table.json");
    ASSERT_TRUE(loaded) << loaded.Error().ToString();
    EXPECT_TRUE(std::equal(table.begin(), table.end(), (*loaded)->Bytes().begin(), (*loaded)->Bytes().end()));
    EXPECT_EQ(*bundle->ReadPayload("table.json"), table);
    auto png = bundle->Load<TextureAsset>("icon.png");
    ASSERT_TRUE(png) << png.Error().ToString();
    EXPECT_EQ((*png)->Width(), 3);
    ASSERT_TRUE(bundle->Load<TextureAsset>("photo.jpg"));
    auto wav = bundle->Load<AudioAsset>("click.wav");
    ASSERT_TRUE(wav && (*wav)->Decode());
    auto prefab = bundle->Load<PrefabAsset>("panel.prefab");
    ASSERT_TRUE(prefab) << prefab.Error().ToString();
    EXPECT_EQ(*bundle->ReadPayload("main.lua"), Table(4000, 2));
  }

  // Without a large asset the bundle stays format 1, readable by every shell.
  BundleWriter small;
  // No newest format is given here, so the writer picks the version from its content; 4000 bytes
  // are too few to need frames.
  small.Add("main.lua", AssetType::Bytes, Table(4000, 2), Compression::Zstd);
  EXPECT_EQ(Written(small)->FormatVersion(), kSingleFrameVersion);
}

TEST(BundleFrames, AnInsertionChangesOnlyTheFramesAroundIt) {
  std::vector<uint8_t> table = Table(14 << 20, 3);
  BundleWriter before(3);
  before.Add("table.json", AssetType::Bytes, table, Compression::Zstd);
  const std::vector<uint8_t> base = *before.Finish(4);
  const std::vector<uint8_t> added = Table(300, 4);
  // The 300 bytes go in at offset 6303801 and shift all that follows. Cuts at fixed offsets would
  // change each later frame; cuts chosen by content fall into step again soon after the edit.
  table.insert(table.begin() + (6 << 20) + 12345, added.begin(), added.end());
  BundleWriter after(3);
  after.Add("table.json", AssetType::Bytes, table, Compression::Zstd);
  const std::vector<uint8_t> target = *after.Finish(4);

  // The entry is copied out because the layout is a temporary that is gone at the end of the
  // statement.
  const auto oldEntry = (*Bundle::ReadLayout(base)).entries.at(0);
  const auto newEntry = (*Bundle::ReadLayout(target)).entries.at(0);
  ASSERT_GE(newEntry.frames.size(), 5u);
  size_t kept = 0;
  for (const AssetFrame& frame : newEntry.frames) {
    // The comparison yields 0 or 1, so a new frame counts once however many old frames equal it.
    kept += std::count(oldEntry.frames.begin(), oldEntry.frames.end(), frame) > 0;
  }
  // Two frames may differ: the one that takes the inserted bytes and a neighbour, if the cut
  // between them moves. With five frames at least three must be found again.
  EXPECT_GE(kept + 2, newEntry.frames.size());

  FramePatchPlan plan(base, target);
  // Each job has to be compressed before Encode puts the patch together; here they simply run in
  // turn.
  for (size_t job = 0; job < plan.JobCount(); ++job) ASSERT_TRUE(plan.Compress(job, 3));
  const std::vector<uint8_t> patch = plan.Encode();
  // A patch that carried the unchanged frames again would not stay below a third of the stored
  // asset.
  EXPECT_LT(patch.size(), newEntry.storedSize / 3);
  // The output buffer is sized to the target beforehand, as ApplyFramePatch fills the memory it is
  // handed.
  std::vector<uint8_t> out(target.size());
  ASSERT_TRUE(ApplyFramePatch(base, patch, out));
  EXPECT_EQ(out, target);
}

// Files of format 1 from before frames (the fuzz seeds of that time): they read, and the writer
// still makes exactly these bytes of the same assets.
TEST(BundleFrames, FormatOneFilesReadAndAreWhatTheWriterStillMakes) {
  size_t files = 0;
  for (const auto& item : fs::directory_iterator(QUILL_FORMAT1_BUNDLES)) {
    ++files;
    const std::vector<uint8_t> bytes = testing::ReadFile(item.path());
    auto bundle = Bundle::Decode(bytes);
    ASSERT_TRUE(bundle) << item.path() << ": " << bundle.Error().ToString();
    EXPECT_EQ((*bundle)->FormatVersion(), kSingleFrameVersion);
    BundleWriter writer;
    for (const AssetEntry& entry : (*bundle)->Entries()) {
      auto asset = (*bundle)->Load(entry.name, entry.type);
      EXPECT_TRUE(asset) << entry.name << ": " << asset.Error().ToString();
      // ReadPayload gives the unpacked bytes, so the writer compresses them afresh. The comparison
      // below therefore also notices a change in compression settings or in the compressor's
      // output.
      writer.Add(entry.name, entry.type, *(*bundle)->ReadPayload(entry.name), entry.compression);
    }
    EXPECT_EQ(*writer.Finish(), bytes) << item.path();
  }
  // An exact count keeps the test from passing on an empty directory, where the loop would check
  // nothing; it has to change along with the set of seed files.
  EXPECT_EQ(files, 7u);
}

}  // namespace
}  // namespace quill::platform
