// Bundles written by BundleWriter decode and load back every asset type, with and without zstd;
// loading caches, checks types, and unloading keeps or destroys loaded objects as asked.
#include <gtest/gtest.h>

#include "platform/bundle/Audio.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/bundle/Prefab.h"
#include "platform/bundle/Texture.h"
#include "platform_bundle/Fixtures.h"

namespace quill::platform {
namespace {

using testing::Bytes;

const std::string kLua = "Assets/AssetsPackage/Hall/Lua/Main.lua.bytes";
const std::string kPng = "Assets/AssetsPackage/Hall/UI/Icon.png";
const std::string kJpg = "Assets/AssetsPackage/Hall/UI/Photo.jpg";
const std::string kWav = "Assets/AssetsPackage/Hall/Sound/Click.wav";
const std::string kPrefab = "Assets/AssetsPackage/Hall/UI/Panel.prefab";

// Repetitive text, so that zstd has something to shrink, and the same on each call so that tests
// can compare against it.
std::string LuaText() {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "local value" + std::to_string(i) + " = require('x')\n";
  return text;
}

// The assets are added out of name order on purpose: sound comes first here, yet the Lua file has
// to come first in the bundle's list.
std::unique_ptr<Bundle> MakeBundle(Compression compression) {
  BundleWriter writer;
  std::vector<uint8_t> pcm = {0x00, 0x40, 0x00, 0xC0};  // 0.5, -0.5
  writer.Add(kWav, AssetType::Audio, testing::MakeWav({1, 1, 22050, 16, false, pcm, {}, 0}), compression);
  writer.Add(kLua, AssetType::Bytes, Bytes(LuaText()), compression);
  writer.Add(kPng, AssetType::Texture, testing::MakePng(3, 2), compression);
  writer.Add(kJpg, AssetType::Texture, testing::MakeJpeg(8, 8), compression);
  writer.Add(kPrefab, AssetType::Prefab, Bytes(R"({"name":"Panel","children":[{"name":"Icon"}]})"),
             compression);
  auto bytes = writer.Finish();
  EXPECT_TRUE(bytes) << bytes.Error().ToString();
  auto bundle = Bundle::Decode(std::move(*bytes));
  EXPECT_TRUE(bundle) << bundle.Error().ToString();
  return bundle ? std::move(*bundle) : nullptr;
}

// The parameter is the compression given to all assets of the bundle, so one test body covers both
// the stored and the compressed path.
class BundleRoundTrip : public ::testing::TestWithParam<Compression> {};

TEST_P(BundleRoundTrip, EveryAssetTypeLoadsBack) {
  auto bundle = MakeBundle(GetParam());
  ASSERT_TRUE(bundle);
  // The names come back in byte order, not in the order of the Add calls: Lua before Sound before
  // UI, then Icon, Panel and Photo.
  EXPECT_EQ(bundle->AssetNames(), (std::vector<std::string>{kLua, kWav, kPng, kPrefab, kJpg}));
  EXPECT_EQ(bundle->Find(kLua)->compression, GetParam());

  auto text = bundle->Load<BytesAsset>(kLua);
  ASSERT_TRUE(text) << text.Error().ToString();
  EXPECT_EQ((*text)->Text(), LuaText());

  auto png = bundle->Load<TextureAsset>(kPng);
  ASSERT_TRUE(png) << png.Error().ToString();
  EXPECT_EQ((*png)->Width(), 3);
  EXPECT_EQ(std::vector<uint8_t>((*png)->Pixels().begin(), (*png)->Pixels().end()),
            testing::RgbaPattern(3, 2));
  // JPEG loses detail, so only the size is compared here, while the PNG above must match pixel for
  // pixel.
  auto jpg = bundle->Load<TextureAsset>(kJpg);
  ASSERT_TRUE(jpg) << jpg.Error().ToString();
  EXPECT_EQ((*jpg)->Height(), 8);

  auto audio = bundle->Load<AudioAsset>(kWav);
  ASSERT_TRUE(audio) << audio.Error().ToString();
  EXPECT_EQ((*audio)->SampleRate(), 22050);
  auto samples = (*audio)->Decode();
  ASSERT_TRUE(samples) << samples.Error().ToString();
  // 16384 / 32768 is exactly 0.5 in a float, so comparing with == is sound.
  EXPECT_EQ(samples->samples, (std::vector<float>{0.5f, -0.5f}));

  auto prefab = bundle->Load<PrefabAsset>(kPrefab);
  ASSERT_TRUE(prefab) << prefab.Error().ToString();
  EXPECT_EQ((*prefab)->Root()["children"][0]["name"], "Icon");
}

INSTANTIATE_TEST_SUITE_P(Compression, BundleRoundTrip,
                         ::testing::Values(Compression::None, Compression::Zstd));

TEST(Bundle, LoadCachesAndChecksNameAndType) {
  auto bundle = MakeBundle(Compression::Zstd);
  ASSERT_TRUE(bundle);
  // The first load names no type and the second one does; both must reach the same cached object.
  auto first = bundle->Load(kPng);
  auto second = bundle->Load<TextureAsset>(kPng);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->get(), second->get());  // one object per asset

  // The texture is already cached at this point, so the type has to be checked on a cache hit as
  // well as on a first load.
  auto wrongType = bundle->Load<BytesAsset>(kPng);
  ASSERT_FALSE(wrongType);
  EXPECT_EQ(wrongType.Error().kind, BundleErrorKind::TypeMismatch);
  auto missing = bundle->Load("Assets/AssetsPackage/Hall/UI/icon.png");  // names are case-sensitive
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.Error().kind, BundleErrorKind::NotFound);
}

TEST(Bundle, UnloadKeepingObjectsLeavesThemUsable) {
  // Without compression the asset can point straight into the file bytes instead of owning a copy,
  // which makes this the harder case for lifetime.
  auto bundle = MakeBundle(Compression::None);
  ASSERT_TRUE(bundle);
  auto text = bundle->Load<BytesAsset>(kLua);
  ASSERT_TRUE(text);
  std::shared_ptr<BytesAsset> kept = *text;
  bundle->Unload(false);
  bundle.reset();  // the uncompressed text shares the file bytes; they must outlive the bundle
  EXPECT_FALSE(kept->IsDestroyed());
  EXPECT_EQ(kept->Text(), LuaText());
}

TEST(Bundle, UnloadWithObjectsDestroysThemAndLaterLoadsFail) {
  auto bundle = MakeBundle(Compression::Zstd);
  ASSERT_TRUE(bundle);
  auto text = bundle->Load<BytesAsset>(kLua);
  auto png = bundle->Load<TextureAsset>(kPng);
  ASSERT_TRUE(text && png);
  // The test still holds shared pointers to both assets, so the objects themselves stay in memory;
  // destroying means that they drop their content and report it. That is why they can still be
  // asked below.
  bundle->Unload(true);
  EXPECT_TRUE(bundle->IsUnloaded());
  EXPECT_TRUE((*text)->IsDestroyed());
  EXPECT_TRUE((*text)->Text().empty());
  EXPECT_TRUE((*png)->Pixels().empty());
  // This asset was loaded before, so a cache that survived Unload would wrongly hand it out again.
  auto again = bundle->Load(kLua);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.Error().kind, BundleErrorKind::Unloaded);
}

TEST(BundleWriter, OutputIsIndependentOfAddOrderAndRejectsDuplicates) {
  auto build = [](bool reversed) {
    BundleWriter writer;
    // Neither this order nor its reverse is sorted, so equal output means that the writer sorts by
    // itself rather than keeping the order it was given.
    std::vector<std::pair<std::string, std::string>> items = {{"b", "two"}, {"a", "one"}, {"c", "three"}};
    if (reversed) std::reverse(items.begin(), items.end());
    for (auto& [name, text] : items) writer.Add(name, AssetType::Bytes, Bytes(text), Compression::Zstd);
    return *writer.Finish();
  };
  EXPECT_EQ(build(false), build(true));

  BundleWriter twice;
  twice.Add("a", AssetType::Bytes, Bytes("1"));
  twice.Add("a", AssetType::Bytes, Bytes("2"));
  // The clash shows up at Finish, not at Add, and the name alone decides: the two contents differ.
  EXPECT_FALSE(twice.Finish());
}

// Bundles compressed together on many threads are the bytes one thread writes for each; a bundle
// that fails does not stop the others, and each is reported once as it is done.
TEST(BundleWriter, ThreadsChangeNoByteAndEachBundleFailsOnItsOwn) {
  // Six bundles of five assets give the threads thirty pieces of work, with compressed and stored
  // assets mixed in each bundle.
  std::vector<BundleWriter> writers(6);
  for (size_t w = 0; w < writers.size(); ++w) {
    for (int a = 0; a < 5; ++a) {
      writers[w].Add("asset" + std::to_string(a), AssetType::Bytes, Bytes(LuaText() + std::to_string(w * a)),
                     a % 2 == 0 ? Compression::Zstd : Compression::None);
    }
  }
  // The second asset1 makes bundle 4 the only one that must fail.
  writers[4].Add("asset1", AssetType::Bytes, Bytes("again"));
  // Pointers are taken once the vector is full; adding a writer after this could move the others
  // and leave the pointers dangling.
  std::vector<const BundleWriter*> pointers;
  for (const auto& writer : writers) pointers.push_back(&writer);
  // One counter for each bundle, sized before the call, so that a missing report shows as 0 and a
  // repeated one as 2. Callbacks for different bundles touch different elements.
  std::vector<int> reported(writers.size());
  auto all = BundleWriter::FinishAll(pointers, 8, [&](size_t index, uint64_t) { ++reported[index]; });
  ASSERT_EQ(all.size(), writers.size());
  for (size_t w = 0; w < writers.size(); ++w) {
    // Checked ahead of the branch for bundle 4, because a failed bundle has to be reported too.
    EXPECT_EQ(reported[w], 1) << w;
    if (w == 4) {
      EXPECT_FALSE(all[w]);
      continue;
    }
    ASSERT_TRUE(all[w]) << all[w].Error().ToString();
    // The reference is the same writer finished again on one thread, so Finish must leave the
    // writer usable and give the same bytes each time.
    EXPECT_EQ(*all[w], *writers[w].Finish(1)) << w;
  }
}

}  // namespace
}  // namespace quill::platform
