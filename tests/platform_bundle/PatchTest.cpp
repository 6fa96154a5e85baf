// Bundle patches: the zstd patch codec (a frame made against a base) and the patches a manifest
// entry lists.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "platform/bundle/BundleManifest.h"
#include "platform/bundle/ManifestWriter.h"
#include "platform/bundle/Zstd.h"

namespace quill::platform {
namespace {

// The output of mt19937 is fixed by the C++ standard, so a seed gives the same bytes on each
// platform. Random bytes hardly compress, which the patch size check below depends on.
std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TEST(ZstdPatch, RebuildsTheTargetFromItsBaseOnly) {
  const std::vector<uint8_t> base = Noise(256 << 10, 1);
  std::vector<uint8_t> target = base;
  // XOR with a nonzero value is sure to change the byte; 263 of the 262144 bytes are hit.
  for (size_t i = 0; i < target.size(); i += 997) target[i] ^= 0x5a;  // about 0.1 % changed
  // Shifts the rest by three bytes, so the patch must find matches at moved offsets and not only
  // in place.
  target.insert(target.begin() + 1000, {1, 2, 3});
  auto patch = ZstdCreatePatch(base, target, 19);
  ASSERT_TRUE(patch) << patch.Error().ToString();
  EXPECT_LT(patch->size(), target.size() / 20);  // random bytes: only the base makes it small

  std::vector<uint8_t> out(target.size());
  ASSERT_TRUE(ZstdApplyPatch(base, *patch, out));
  EXPECT_EQ(out, target);

  std::vector<uint8_t> otherBase = base;
  // Differs by a single bit, yet must be refused rather than rebuild a slightly wrong target.
  otherBase[5000] ^= 1;
  std::vector<uint8_t> flipped = *patch;
  flipped[flipped.size() / 2] ^= 0x10;
  struct Case {
    const char* what;
    std::span<const uint8_t> base, patch;
    size_t outputSize;
  };
  const Case cases[] = {
      {"another base", otherBase, *patch, target.size()},
      {"no base", {}, *patch, target.size()},
      {"flipped byte", base, flipped, target.size()},
      {"cut off", base, std::span<const uint8_t>(*patch).first(patch->size() - 9), target.size()},
      {"output smaller than the recorded size", base, *patch, target.size() - 1},
      {"output larger than the recorded size", base, *patch, target.size() + 1},
      {"not a frame", base, target, target.size()},
  };
  for (const Case& c : cases) {
    // 64 guard bytes follow the span handed over. They must keep 0xee even when the call fails:
    // with an output one byte too small, writing the full target would hit the first guard byte.
    std::vector<uint8_t> output(c.outputSize + 64, 0xee);
    EXPECT_FALSE(ZstdApplyPatch(c.base, c.patch, std::span<uint8_t>(output).first(c.outputSize))) << c.what;
    for (size_t i = c.outputSize; i < output.size(); ++i) ASSERT_EQ(output[i], 0xee) << c.what;
  }
}

ManifestEntry EntryWithPatches() {
  ManifestEntry entry;
  entry.name = "hall/lua.assetbundle";
  entry.sha256 = Sha256(Noise(10, 2));
  entry.hash = BundleHash::FromSha256(entry.sha256);
  entry.size = 300;
  // The third value is the base size that PatchFrom matches on, 290 and 280 here. A different seed
  // for each digest keeps a lookup from matching the wrong patch.
  entry.patches = {{40, Sha256(Noise(10, 3)), 290, Sha256(Noise(10, 4))},
                   {50, Sha256(Noise(10, 5)), 280, Sha256(Noise(10, 6))}};
  return entry;
}

TEST(ManifestPatches, RoundTripAndAReaderSkipsMembersItDoesNotKnow) {
  const ManifestEntry entry = EntryWithPatches();
  nlohmann::json body = nlohmann::json::parse(EncodeManifestBody("Hall", {entry}));
  body["bundles"][0]["later"] = {{"x", 1}};  // what a later builder may add
  const std::string text = body.dump();
  auto manifest = BundleManifest::Decode("m", EncodeManifestStored(std::vector<uint8_t>(text.begin(), text.end())));
  ASSERT_TRUE(manifest) << manifest.Error().ToString();
  const ManifestEntry& read = (*manifest)->Entries().at(0);
  EXPECT_EQ(read.patches, entry.patches);
  // A patch is found only if both base size and base digest match, so 281 with the right digest
  // gives null. Comparing addresses shows that the result points into the entry's own list, so it
  // must not outlive the manifest.
  EXPECT_EQ(read.PatchFrom(280, entry.patches[1].baseSha256), &read.patches[1]);
  EXPECT_EQ(read.PatchFrom(281, entry.patches[1].baseSha256), nullptr);
  EXPECT_EQ(PatchFileName(read.name, entry.patches[0].baseSha256),
            "hall/lua.assetbundle." + ToHex(entry.patches[0].baseSha256).substr(0, 16) + ".patch");

  using nlohmann::json;
  const std::function<void(json&)> damage[] = {
      [](json& p) { p = json::object(); },
      [](json& p) { p[0]["size"] = -1; },
      [](json& p) { p[0]["base_sha256"] = "ab"; },
      [](json& p) { p[0].erase("base_size"); },
      [](json& p) { p[1] = p[0]; },  // one base twice
  };
  for (const auto& change : damage) {
    // Starts from an undamaged body each time. The edit touches only the patches list, yet the
    // whole manifest must be refused.
    json damaged = nlohmann::json::parse(EncodeManifestBody("Hall", {entry}));
    change(damaged["bundles"][0]["patches"]);
    const std::string t = damaged.dump();
    EXPECT_FALSE(BundleManifest::Decode("m", EncodeManifestStored(std::vector<uint8_t>(t.begin(), t.end())))) << t;
  }
}

}  // namespace
}  // namespace quill::platform
