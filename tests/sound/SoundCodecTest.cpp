// Sound clips in bundles: Ogg Vorbis and WAV read and decoded, damaged clips refused by quill-pack
// and by loading, and clips stored without compression.
#include <gtest/gtest.h>

#include <cmath>

#include "pack/PackBuild.h"
#include "platform/bundle/Audio.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleWriter.h"
#include "platform_bundle/Fixtures.h"
#include "sound/SoundFixture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using platform::AudioCodec;
using platform::BundleErrorKind;

TEST(SoundCodecTest, OggVorbisClipsReadTheirShapeAndDecode) {
  // Stereo at 22050 Hz gives 0.3 * 22050 = 6615 frames.
  const auto tone = testing::Tone(0.3, 330, 0.5f, 2, 22050);
  const std::vector<uint8_t> ogg = testing::MakeOgg(tone);
  auto info = platform::ReadAudioInfo(ogg);
  ASSERT_TRUE(info) << info.Error().ToString();
  EXPECT_EQ(info->codec, AudioCodec::OggVorbis);
  EXPECT_EQ(info->channels, 2);
  EXPECT_EQ(info->sampleRate, 22050);
  // Exact although the codec is lossy: Vorbis works in blocks, but the last Ogg page records where
  // the sound really ends, so padding is not counted.
  EXPECT_EQ(info->frames, tone.FrameCount());
  auto decoded = platform::DecodeAudio(ogg);
  ASSERT_TRUE(decoded) << decoded.Error().ToString();
  // Must stop the test on a mismatch, because the loop below indexes the decoded samples by the
  // size of the original.
  ASSERT_EQ(decoded->FrameCount(), tone.FrameCount());
  double error = 0;  // lossy, but close
  for (size_t i = 0; i < tone.samples.size(); ++i) error = std::max(error, double(std::fabs(decoded->samples[i] - tone.samples[i])));
  EXPECT_LT(error, 0.1);

  // The same reader handles both formats and tells them apart by the file's bytes, as no name is
  // passed.
  auto wav = platform::ReadAudioInfo(testing::MakeWav16(tone));
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->codec, AudioCodec::Wav);
  EXPECT_EQ(wav->frames, tone.FrameCount());
}

TEST(SoundCodecTest, DamagedOggClipsAreRefused) {
  const std::vector<uint8_t> good = testing::MakeOgg(testing::Tone(0.5, 220, 0.5f));
  std::vector<uint8_t> flipped = good;
  flipped[flipped.size() / 2] ^= 0x5A;  // the page checksum no longer matches
  std::vector<uint8_t> badHeader = good;
  // Byte 40 lies in the first page, behind its 28-byte page header, so the damage hits the Vorbis
  // identification header itself and reading the shape fails as well as decoding.
  badHeader[40] ^= 0xFF;
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"magic only", {'O', 'g', 'g', 'S'}},
      {"cut after the headers", std::vector<uint8_t>(good.begin(), good.begin() + 200)},
      {"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
      {"a flipped byte in the samples", flipped},
      {"a damaged header", badHeader},
  };
  for (const Case& c : cases) {
    auto decoded = platform::DecodeAudio(c.file);
    EXPECT_FALSE(decoded) << c.what;
  }
  // Only header damage is required to fail here. Damage among the samples is asserted for decoding
  // alone.
  EXPECT_FALSE(platform::ReadAudioInfo(badHeader));
}

TEST(SoundCodecTest, QuillPackStoresClipsAsTheyAreAndRefusesBrokenOnes) {
  const fs::path root = testing::FreshDir("SoundPack");
  const fs::path hall = root / "Assets/AssetsPackage/Hall";
  const std::vector<uint8_t> ogg = testing::MakeOgg(testing::Tone(0.2, 220, 0.5f));
  const std::vector<uint8_t> wav = testing::MakeWav16(testing::Tone(0.2, 440, 0.5f));
  testing::WriteFile(hall / "Sound/theme.ogg", ogg);
  testing::WriteFile(hall / "Sound/Click.WAV", wav);
  pack::BuildOptions options;
  options.assetsRoot = root / "Assets";
  options.modules = {"Hall"};
  options.packageRoot = root / "package";
  options.resVersion = "1.0.0";
  options.appVersion = "1.0.0";
  auto built = pack::RunBuild(options);
  ASSERT_TRUE(built) << built.Error().ToString();

  // The folder Hall/Sound becomes one bundle whose path is in lower case, while the asset names
  // inside keep their original case.
  auto bundle = platform::Bundle::ReadFile(root / "package/Hall_AB/hall/sound.assetbundle");
  ASSERT_TRUE(bundle) << bundle.Error().ToString();
  for (const auto& entry : (*bundle)->Entries()) {
    EXPECT_EQ(entry.type, platform::AssetType::Audio) << entry.name;
    // Ogg data is already compressed, and an uncompressed entry leaves the clip's bytes as they
    // were in the file, which the comparison below confirms.
    EXPECT_EQ(entry.compression, platform::Compression::None) << entry.name;
  }
  auto clip = (*bundle)->Load<platform::AudioAsset>("Assets/AssetsPackage/Hall/Sound/theme.ogg");
  ASSERT_TRUE(clip) << clip.Error().ToString();
  EXPECT_EQ((*clip)->Codec(), AudioCodec::OggVorbis);
  EXPECT_EQ(std::vector<uint8_t>((*clip)->File().begin(), (*clip)->File().end()), ogg);

  // The cut clip joins the two good ones and the options stay the same, so it alone can make the
  // second build fail. The error must carry its path for the author to find it.
  std::vector<uint8_t> broken(ogg.begin(), ogg.begin() + static_cast<long>(ogg.size() / 2));
  testing::WriteFile(hall / "Sound/broken.ogg", broken);
  auto refused = pack::RunBuild(options);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.Error().message.find("Hall/Sound/broken.ogg"), std::string::npos)
      << refused.Error().ToString();
}

TEST(SoundCodecTest, LoadingAClipWithBadHeadersNamesIt) {
  platform::BundleWriter writer;
  // The writer takes the type as given and does not inspect the clip, so finishing and decoding
  // the bundle both succeed and the fault shows only in Load. Seven bytes hold the Ogg magic but
  // cannot fill a page header, which needs at least 27.
  writer.Add("Assets/AssetsPackage/Hall/Sound/bad.ogg", platform::AssetType::Audio,
             std::vector<uint8_t>{'O', 'g', 'g', 'S', 0, 0, 0});
  auto bytes = writer.Finish();
  ASSERT_TRUE(bytes);
  auto bundle = platform::Bundle::Decode(*bytes);
  ASSERT_TRUE(bundle) << bundle.Error().ToString();
  auto clip = (*bundle)->Load<platform::AudioAsset>("Assets/AssetsPackage/Hall/Sound/bad.ogg");
  ASSERT_FALSE(clip);
  EXPECT_NE(clip.Error().message.find("Hall/Sound/bad.ogg"), std::string::npos) << clip.Error().ToString();
}

}  // namespace
}  // namespace quill
