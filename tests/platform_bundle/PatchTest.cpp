// Bundle patches: the whole-file zstd patch codec (a frame made against a base), frame patches
// (piece by piece against a base bundle) and the patches a manifest entry lists.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "platform/bundle/BundleManifest.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/bundle/FramePatch.h"
#include "platform/bundle/ManifestWriter.h"
#include "platform/bundle/Zstd.h"

namespace quill::platform {
namespace {

// The standard fixes the output of mt19937, so one seed gives the same bytes on every platform.
// Such bytes hardly compress, so a small patch in these tests must owe its size to the base.
std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// The target is the base with scattered edits and a short insertion. The patch must rebuild it
// exactly, and a wrong base, a damaged patch or a wrong output size must end in an error instead
// of wrong bytes.
TEST(ZstdPatch, RebuildsTheTargetFromItsBaseOnly) {
  const std::vector<uint8_t> base = Noise(256 << 10, 1);
  std::vector<uint8_t> target = base;
  // Touches offsets 0, 997, 1994 and so on, 263 of the 262144 bytes.
  for (size_t i = 0; i < target.size(); i += 997) target[i] ^= 0x5a;  // about 0.1 % changed
  // Three extra bytes near the start shift all that follows, so the codec has to find matches at
  // another offset than in the base.
  target.insert(target.begin() + 1000, {1, 2, 3});
  auto patch = ZstdCreatePatch(base, target, 19);
  ASSERT_TRUE(patch) << patch.Error().ToString();
  // The limit is 262147 / 20, about 13 KB for a target of 256 KB.
  EXPECT_LT(patch->size(), target.size() / 20);  // random bytes: only the base makes it small

  std::vector<uint8_t> out(target.size());
  ASSERT_TRUE(ZstdApplyPatch(base, *patch, out));
  EXPECT_EQ(out, target);

  std::vector<uint8_t> otherBase = base;
  otherBase[5000] ^= 1;
  std::vector<uint8_t> flipped = *patch;
  flipped[flipped.size() / 2] ^= 0x10;
  struct Case {
    const char* what;
    // Views into the vectors above, which stay alive and unchanged while the cases run.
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
    // The call sees only the first outputSize bytes. The 64 bytes of 0xee behind them must
    // survive, which shows that even a failing decode stays inside its output. What a failed call
    // leaves within the output is not checked.
    std::vector<uint8_t> output(c.outputSize + 64, 0xee);
    EXPECT_FALSE(ZstdApplyPatch(c.base, c.patch, std::span<uint8_t>(output).first(c.outputSize))) << c.what;
    for (size_t i = c.outputSize; i < output.size(); ++i) ASSERT_EQ(output[i], 0xee) << c.what;
  }
}

// Lines that differ in two small numbers, so the text compresses well, unlike Noise. The final
// resize cuts it to the exact size, often in the middle of a line.
std::vector<uint8_t> Text(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) text += "local value" + std::to_string(random() % 100) + " = " + std::to_string(random() % 7) + "\n";
  text.resize(size);
  return {text.begin(), text.end()};
}

// Packs the assets in the order given and asks for zstd on each. The frame patch test relies on
// equal content giving equal stored bytes in two bundles, since that is what can be copied from
// the base.
std::vector<uint8_t> BundleOf(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& assets) {
  BundleWriter writer(3);
  for (const auto& [name, content] : assets) writer.Add(name, AssetType::Bytes, content, Compression::Zstd);
  return *writer.Finish();
}

// Runs the plan in its required order: split into jobs, compress each one, then encode. A failed
// job is recorded as a test failure, but the patch is still encoded and returned.
std::vector<uint8_t> MakeFramePatch(std::span<const uint8_t> base, std::span<const uint8_t> target) {
  FramePatchPlan plan(base, target);
  for (size_t job = 0; job < plan.JobCount(); ++job) EXPECT_TRUE(plan.Compress(job, 3));
  return plan.Encode();
}

// A zstd bundle of text (compressed) and noise (stored as it is, as pictures are): one noise asset
// with a few bytes changed, one text changed, one added, one gone.
TEST(FramePatch, CarriesOnlyWhatChangedAndRebuildsTheTarget) {
  std::vector<uint8_t> picture = Noise(512 << 10, 7);
  const std::vector<uint8_t> base = BundleOf({{"a.txt", Text(256 << 10, 1)}, {"b.png", picture},
                                              {"c.bin", Noise(512 << 10, 8)}, {"d.txt", Text(64 << 10, 2)},
                                              {"gone.txt", Text(64 << 10, 3)}});
  // The base bundle already holds the old picture, so these 100 changed bytes appear only in the
  // target. Moving the loop above the base would make both pictures equal.
  for (size_t i = 1000; i < 1100; ++i) picture[i] ^= 0x77;
  const std::vector<uint8_t> target = BundleOf({{"a.txt", Text(256 << 10, 1)}, {"b.png", picture},
                                                {"c.bin", Noise(512 << 10, 8)}, {"d.txt", Text(64 << 10, 4)},
                                                {"e.txt", Text(4 << 10, 5)}});
  FramePatchPlan plan(base, target);
  // The unchanged a.txt and c.bin need no job as they are copied, and gone.txt is simply not
  // mentioned.
  EXPECT_EQ(plan.JobCount(), 4u);  // the index, b.png, d.txt, e.txt
  // c.bin alone accounts for 512 KB, and a.txt in its compressed form takes the sum above that.
  EXPECT_GT(plan.CopiedBytes(), (512u << 10));
  const std::vector<uint8_t> patch = MakeFramePatch(base, target);
  EXPECT_LT(patch.size(), 40u << 10);  // the changed text compressed, b.png's change, the index
  std::vector<uint8_t> out(target.size());
  ASSERT_TRUE(ApplyFramePatch(base, patch, out));
  EXPECT_EQ(out, target);
  ASSERT_TRUE(ApplyPatchFile(PatchFormat::Frames, base, patch, out));

  // A file that is no bundle patches as one piece.
  const std::vector<uint8_t> plain = Noise(4096, 9);
  std::vector<uint8_t> plainOut(target.size());
  // The target is still a bundle, only the base is not, so there are no matching pieces to copy by
  // asset.
  ASSERT_TRUE(ApplyFramePatch(plain, MakeFramePatch(plain, target), plainOut));
  EXPECT_EQ(plainOut, target);

  // Damage is refused, and nothing is written past the output.
  const auto changed = [&](size_t at, uint8_t value) {
    // Works on a copy, so each case damages one byte of the same good patch.
    std::vector<uint8_t> damaged = patch;
    damaged[at] = value;
    return damaged;
  };
  std::vector<uint8_t> longer = patch;
  longer.push_back(0);
  // Dropping the last byte is enough to make it another base.
  std::vector<uint8_t> otherBase = base;
  otherBase.pop_back();
  struct Case {
    const char* what;
    // Held by value, because many of the cases are built from temporaries that spans would
    // outlive.
    std::vector<uint8_t> base, patch;
    size_t outputSize;
    // A part of the expected message. An empty text is found in any message, so those cases only
    // require that the patch is refused.
    const char* error;
  };
  // The offsets follow the patch header: version at 8, flags at 10, number of ops at 12, and the
  // first op right after kHeaderSize. Lowering the count by one leaves data behind the last op
  // that is read, which must not be ignored.
  const Case cases[] = {
      {"a later patch version", base, changed(8, 2), target.size(), "unsupported version 2"},
      {"not a patch", base, target, target.size(), "bad magic"},
      {"flags set", base, changed(10, 1), target.size(), "unknown flags"},
      {"another base", otherBase, patch, target.size(), "another base"},
      {"output of another size", base, patch, target.size() - 1, "another size"},
      {"cut off", base, std::vector<uint8_t>(patch.begin(), patch.end() - 5), target.size(), ""},
      {"a byte after the end", base, longer, target.size(), "bytes after the last op"},
      {"a frame's byte flipped", base, changed(patch.size() - 8, patch[patch.size() - 8] ^ 0x40), target.size(), ""},
      {"an unknown op", base, changed(frame_patch_format::kHeaderSize, 9), target.size(), "unknown op"},
      {"fewer ops than written", base, changed(12, static_cast<uint8_t>(patch[12] - 1)), target.size(), ""},
      {"empty", base, {}, target.size(), "shorter than its header"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> output(c.outputSize + 64, 0xee);
    const BundleStatus status = ApplyFramePatch(c.base, c.patch, std::span<uint8_t>(output).first(c.outputSize));
    ASSERT_FALSE(status) << c.what;
    EXPECT_NE(status.Error().message.find(c.error), std::string::npos) << c.what << ": " << status.Error().message;
    for (size_t i = c.outputSize; i < output.size(); ++i) ASSERT_EQ(output[i], 0xee) << c.what;
  }
}

// Three patches for one bundle. The last two share their base and differ in format, which is
// allowed, while a base repeated within one format is refused. Whole patches stand before the
// frame patch, the order in which they are read back.
ManifestEntry EntryWithPatches() {
  ManifestEntry entry;
  entry.name = "hall/lua.assetbundle";
  entry.sha256 = Sha256(Noise(10, 2));
  entry.hash = BundleHash::FromSha256(entry.sha256);
  entry.size = 300;
  entry.patches = {{40, Sha256(Noise(10, 3)), 290, Sha256(Noise(10, 4))},
                   {50, Sha256(Noise(10, 5)), 280, Sha256(Noise(10, 6))},
                   {30, Sha256(Noise(10, 7)), 280, Sha256(Noise(10, 6)), PatchFormat::Frames}};
  return entry;
}

TEST(ManifestPatches, RoundTripAndAReaderSkipsMembersItDoesNotKnow) {
  const ManifestEntry entry = EntryWithPatches();
  nlohmann::json body = nlohmann::json::parse(EncodeManifestBody("Hall", {entry}));
  // The nested braces make an object with one member, so the unknown value is itself structured
  // and has to be skipped as a whole.
  body["bundles"][0]["later"] = {{"x", 1}};  // what a later builder may add
  const std::string text = body.dump();
  auto manifest = BundleManifest::Decode("m", EncodeManifestStored(std::vector<uint8_t>(text.begin(), text.end())));
  ASSERT_TRUE(manifest) << manifest.Error().ToString();
  const ManifestEntry& read = (*manifest)->Entries().at(0);
  // The entry is written as two JSON lists and read back as one, so this equality also covers the
  // order and the format of each patch.
  EXPECT_EQ(read.patches, entry.patches);
  EXPECT_EQ(body["bundles"][0]["frame_patches"].size(), 1u);  // where readers of whole patches never look
  EXPECT_EQ(body["bundles"][0]["patches"].size(), 2u);
  // Compares addresses: the result points into the entry's own list, so it is valid only while the
  // manifest lives.
  EXPECT_EQ(read.PatchFrom(290, entry.patches[0].baseSha256), &read.patches[0]);
  EXPECT_EQ(read.PatchFrom(280, entry.patches[1].baseSha256), &read.patches[2]);  // the frame patch first
  // The digest fits but the size is off by one. Both must match, and null means there is no patch
  // from that base.
  EXPECT_EQ(read.PatchFrom(281, entry.patches[1].baseSha256), nullptr);
  EXPECT_EQ(PatchFileName(read.name, entry.patches[0]),
            "hall/lua.assetbundle." + ToHex(entry.patches[0].baseSha256).substr(0, 16) + ".patch");
  // This patch shares its base with patches[1], so the 16 hex digits are the same for both, and
  // only the ending keeps the two file names apart.
  EXPECT_EQ(PatchFileName(read.name, entry.patches[2]),
            "hall/lua.assetbundle." + ToHex(entry.patches[2].baseSha256).substr(0, 16) + ".frames.patch");

  using nlohmann::json;
  // Each change breaks one rule in one of the two lists. The last one repeats a base among the
  // frame patches, as the fifth does among the whole ones.
  const std::function<void(json&)> damage[] = {
      [](json& b) { b["patches"] = json::object(); },
      [](json& b) { b["patches"][0]["size"] = -1; },
      [](json& b) { b["patches"][0]["base_sha256"] = "ab"; },
      [](json& b) { b["patches"][0].erase("base_size"); },
      [](json& b) { b["patches"][1] = b["patches"][0]; },  // one base twice
      [](json& b) { b["frame_patches"][0].erase("sha256"); },
      [](json& b) { b["frame_patches"].push_back(b["frame_patches"][0]); },
  };
  for (const auto& change : damage) {
    // Encoded anew for each change, so every damaged manifest has exactly one fault.
    json damaged = nlohmann::json::parse(EncodeManifestBody("Hall", {entry}));
    change(damaged["bundles"][0]);
    const std::string t = damaged.dump();
    EXPECT_FALSE(BundleManifest::Decode("m", EncodeManifestStored(std::vector<uint8_t>(t.begin(), t.end())))) << t;
  }
}

}  // namespace
}  // namespace quill::platform
