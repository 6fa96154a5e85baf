// The writer-thread step that turns a downloaded patch into its bundle, for both patch formats:
// it checks the patch and the local base against what the host manifest lists before it applies,
// and on any failure leaves the downloaded bytes as they were, with the reason.
#include <gtest/gtest.h>

#include <random>

#include "assetbundles/BundlePatching.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/bundle/Digest.h"
#include "platform/bundle/FramePatch.h"
#include "platform/bundle/Zstd.h"
#include "platform_bundle/Fixtures.h"

namespace quill {
namespace {

using platform::PatchFormat;

// The standard fixes the output of mt19937 for a given seed, so one seed gives the same bytes on
// every run. Random bytes hardly compress, so the size of a patch shows how much new content it
// has to carry.
std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Eight entries of 256 KiB, entry i seeded with i, except entry 3, which takes `changedSeed`.
// Pictures(3) is therefore the plain set, and Pictures(99) differs from it in p3.png alone.
std::vector<uint8_t> Pictures(uint32_t changedSeed) {
  platform::BundleWriter writer(3);
  for (uint32_t i = 0; i < 8; ++i) {
    writer.Add("Assets/AssetsPackage/Hall/Pictures/p" + std::to_string(i) + ".png", platform::AssetType::Bytes,
               Noise(256 << 10, i == 3 ? changedSeed : i), platform::Compression::Zstd);
  }
  return *writer.Finish();
}

// A Frames patch is made in steps: each job of the plan must be compressed before Encode puts the
// result together.
std::vector<uint8_t> PatchOf(PatchFormat format, const std::vector<uint8_t>& base, const std::vector<uint8_t>& target) {
  if (format == PatchFormat::Whole) return *platform::ZstdCreatePatch(base, target, 3);
  platform::FramePatchPlan plan(base, target);
  for (size_t job = 0; job < plan.JobCount(); ++job) EXPECT_TRUE(plan.Compress(job, 3));
  return plan.Encode();
}

class BundlePatching : public ::testing::TestWithParam<PatchFormat> {};

TEST_P(BundlePatching, ABaseAndItsPatchGiveTheServersFileAndAnythingElseIsRefused) {
  const auto dir = testing::FreshDir(std::string("BundlePatching") + (GetParam() == PatchFormat::Frames ? "Frames" : "Whole"));
  const std::vector<uint8_t> base = Pictures(3), target = Pictures(99);
  const std::vector<uint8_t> patch = PatchOf(GetParam(), base, target);
  testing::WriteFile(dir / "base.assetbundle", base);
  // `listedBase` supplies only the size and digest that the choice lists; the path stays that of
  // the base file on disk. Passing `target` here thus makes a listing that the local file cannot
  // match.
  const auto choiceFor = [&](const std::vector<uint8_t>& patchBytes, const std::vector<uint8_t>& listedBase) {
    PatchChoice choice{"hall/pictures.assetbundle", "hall/pictures.patch", {}, (dir / "base.assetbundle").string(),
                       target.size()};
    choice.patch = {patchBytes.size(), platform::Sha256(patchBytes), listedBase.size(), platform::Sha256(listedBase),
                    GetParam()};
    return choice;
  };
  if (GetParam() == PatchFormat::Frames) {
    // The limit is 307200 bytes. One changed picture is 262144, which leaves 45056 for the rest,
    // while a patch carrying two pictures would need 524288 and fail.
    EXPECT_LT(patch.size(), (300u << 10));  // about the one changed picture
  }

  std::string contents(patch.begin(), patch.end());
  // ApplyPatch returns a function that works in place on the downloaded bytes and answers with an
  // empty string on success.
  ASSERT_EQ(ApplyPatch(choiceFor(patch, base))(contents), "");
  EXPECT_EQ(contents, std::string(target.begin(), target.end()));

  std::vector<uint8_t> damaged = patch;
  // One flipped bit keeps the length, so a size comparison alone would not notice it.
  damaged[damaged.size() / 2] ^= 0x20;
  struct Case {
    const char* what;
    PatchChoice choice;
    std::vector<uint8_t> downloaded;
    const char* reason;
  };
  // The third case lists the digest of the damaged patch itself, so the download check passes and
  // the failure has to come from applying it.
  const Case cases[] = {
      {"a download other than the listed patch", choiceFor(patch, base), damaged, "is not the one its host manifest lists"},
      {"a local copy other than the base", choiceFor(patch, target), patch, "is not the base of its patch"},
      {"a damaged patch listed as it is", choiceFor(damaged, base), damaged, "does not apply"},
  };
  for (const Case& c : cases) {
    std::string bytes(c.downloaded.begin(), c.downloaded.end());
    const std::string error = ApplyPatch(c.choice)(bytes);
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(bytes, std::string(c.downloaded.begin(), c.downloaded.end())) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, BundlePatching, ::testing::Values(PatchFormat::Whole, PatchFormat::Frames),
                         [](const ::testing::TestParamInfo<PatchFormat>& param) {
                           return param.param == PatchFormat::Frames ? "Frames" : "Whole";
                         });

}  // namespace
}  // namespace quill
