// The bundle manifest: queries over a decoded manifest, Ed25519 signatures over its exact bytes,
// and rejection of inconsistent or damaged manifests.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>

#include <nlohmann/json.hpp>

#include "pack/SigningKey.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleManifest.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/bundle/ManifestWriter.h"

namespace quill::platform {
namespace {

using nlohmann::json;

// Builds one entry without any bundle file: the digest is taken over the name itself, so different
// names get different digests and a test can work out the expected values again. The size is the
// name's length times 100, which makes 1800 for "hall/a.assetbundle" with its 18 characters. Tests
// change single fields afterwards where they need patches or damaged values.
ManifestEntry Entry(const std::string& name, std::vector<std::string> deps, std::string variant = {}) {
  ManifestEntry entry;
  entry.name = name;
  entry.sha256 = Sha256(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
  // The short hash must come from the same digest, because decoding refuses an entry whose hash is
  // not the prefix of its sha256.
  entry.hash = BundleHash::FromSha256(entry.sha256);
  entry.size = name.size() * 100;
  entry.dependencies = std::move(deps);
  entry.variant = std::move(variant);
  return entry;
}

// Stored in this order on purpose: the manifest keeps it.
std::vector<ManifestEntry> Entries() {
  // The order is c, a, b, d, and tests pick entries by position, so Entries()[2] is b, the one
  // entry with a variant. The dependencies form a diamond from a through b and c to d, plus a
  // cycle from d back to a. Reordering this list breaks both the order checks and the index uses
  // below.
  return {Entry("hall/c.assetbundle", {"hall/d.assetbundle"}),
          Entry("hall/a.assetbundle", {"hall/b.assetbundle", "hall/c.assetbundle"}),
          Entry("hall/b.assetbundle", {"hall/d.assetbundle"}, "hd"),
          Entry("hall/d.assetbundle", {"hall/a.assetbundle"})};
}

// The smallest ordinary body, with no versions and no patches. Signatures are made over exactly
// these bytes, so a test that signs keeps one copy and passes the same bytes on to
// EncodeManifestStored.
std::vector<uint8_t> Body() { return EncodeManifestBody("Hall", Entries()); }

// Records a failure and returns null when the decode fails. A gtest ASSERT cannot be used in a
// function that returns a value, so callers must ASSERT the pointer before they use it.
std::shared_ptr<BundleManifest> DecodeOk(std::span<const uint8_t> stored) {
  auto manifest = BundleManifest::Decode("AssetBundleManifest", stored);
  EXPECT_TRUE(manifest) << manifest.Error().ToString();
  return manifest ? *manifest : nullptr;
}

TEST(Manifest, QueriesFollowTheStoredListAndDependencies) {
  // Through a manifest bundle, as the shell reads it.
  BundleWriter writer;
  // The asset must carry the same name that Load asks for below, and the stored form goes in, not
  // the bare JSON body.
  writer.Add(std::string(kManifestAssetName), AssetType::Manifest, EncodeManifestStored(Body()));
  auto bundle = Bundle::Decode(*writer.Finish());
  ASSERT_TRUE(bundle);
  auto loaded = (*bundle)->Load<BundleManifest>(kManifestAssetName);
  ASSERT_TRUE(loaded) << loaded.Error().ToString();
  const BundleManifest& m = **loaded;

  EXPECT_EQ(m.Module(), "Hall");
  // Neither sorted nor grouped: the names come back in the order c, a, b, d in which they were
  // encoded.
  EXPECT_EQ(m.BundleNames(), (std::vector<std::string>{"hall/c.assetbundle", "hall/a.assetbundle",
                                                       "hall/b.assetbundle", "hall/d.assetbundle"}));
  EXPECT_EQ(m.HashOf("hall/b.assetbundle"), Entries()[2].hash);
  // An unlisted name gives a zero hash and no error, so a caller has to test IsZero to tell it
  // apart.
  EXPECT_TRUE(m.HashOf("hall/none.assetbundle").IsZero());
  EXPECT_EQ(m.DirectDependencies("hall/a.assetbundle"),
            (std::vector<std::string>{"hall/b.assetbundle", "hall/c.assetbundle"}));
  // Diamond a -> b, c -> d and the cycle d -> a: each bundle once, never the start itself.
  EXPECT_EQ(m.AllDependencies("hall/a.assetbundle"),
            (std::vector<std::string>{"hall/b.assetbundle", "hall/c.assetbundle", "hall/d.assetbundle"}));
  // Starting inside the cycle: d leads to a, a leads to b and c, and both of those lead back to d,
  // which is left out of its own list. The walk has to remember what it has visited, or it would
  // not end.
  EXPECT_EQ(m.AllDependencies("hall/d.assetbundle"),
            (std::vector<std::string>{"hall/a.assetbundle", "hall/b.assetbundle", "hall/c.assetbundle"}));
  // As with HashOf, an unknown name is not an error and simply has no dependencies.
  EXPECT_TRUE(m.AllDependencies("hall/none.assetbundle").empty());
  EXPECT_EQ(m.NamesWithVariant(), (std::vector<std::string>{"hall/b.assetbundle"}));
  // 18 characters times 100, from Entry.
  EXPECT_EQ(m.Find("hall/a.assetbundle")->size, 1800u);
  // The body was stored without a signature argument, which is a valid form: it decodes and only
  // reports itself as unsigned.
  EXPECT_FALSE(m.IsSigned());
}

// Decoding and verifying are separate steps here. Each manifest below decodes without trouble, and
// only VerifySignature tells whether the key fits the body, so a reader that skips that call
// learns nothing about who signed it.
TEST(Manifest, SignatureVerifiesOnlyWithTheRightKeyOverTheExactBytes) {
  auto key = pack::SigningKey::Generate();
  auto other = pack::SigningKey::Generate();
  ASSERT_TRUE(key && other);
  std::vector<uint8_t> body = Body();
  auto signature = key->Sign(body);
  auto manifest = DecodeOk(EncodeManifestStored(body, signature));
  ASSERT_TRUE(manifest);
  EXPECT_TRUE(manifest->VerifySignature(key->PublicKey()));
  // The second key is well formed but did not sign this body, so the failure is about the
  // signature and not about the key.
  EXPECT_EQ(manifest->VerifySignature(other->PublicKey()).Error().kind, BundleErrorKind::BadSignature);
  // An Ed25519 public key has 32 bytes. One of 31 is reported as a bad key, which keeps a caller's
  // mistake apart from a signature that does not match.
  EXPECT_EQ(manifest->VerifySignature(std::vector<uint8_t>(31)).Error().kind, BundleErrorKind::BadKey);

  // Same meaning, other bytes (white space added): the signature no longer matches.
  std::string spaced = std::string(body.begin(), body.end()) + " ";
  // White space after the top-level value is valid JSON, so the decode must still succeed. The old
  // signature is reused on purpose to show that it covers bytes and not meaning.
  auto reworded = DecodeOk(EncodeManifestStored(
      std::vector<uint8_t>(spaced.begin(), spaced.end()), signature));
  ASSERT_TRUE(reworded);
  EXPECT_EQ(reworded->VerifySignature(key->PublicKey()).Error().kind, BundleErrorKind::BadSignature);

  auto unsigned_ = DecodeOk(EncodeManifestStored(body));
  ASSERT_TRUE(unsigned_);
  // A missing signature has its own error kind, so callers can tell an unsigned manifest from one
  // signed by somebody else.
  EXPECT_EQ(unsigned_->VerifySignature(key->PublicKey()).Error().kind, BundleErrorKind::Unsigned);
}

// Each case makes one change to the parsed JSON of a good body and names the error kind expected
// from it. The stored form around the body is encoded afresh each time, so a refusal comes from
// the content and not from the framing.
TEST(Manifest, InconsistentBodiesAreRejected) {
  struct Case {
    const char* what;
    std::function<void(json&)> change;
    BundleErrorKind kind;
  };
  // Only the first case expects Corrupt: 32 zeros are a well-formed hash that disagrees with the
  // sha256 beside it. The others break the shape or the rules of the format and expect BadFormat,
  // including 32 letters 'z', which have the right length but are not hex digits.
  const Case cases[] = {
      {"hash is not the sha256 prefix", [](json& j) { j["bundles"][0]["hash"] = std::string(32, '0'); },
       BundleErrorKind::Corrupt},
      {"hash not hex", [](json& j) { j["bundles"][0]["hash"] = std::string(32, 'z'); }, BundleErrorKind::BadFormat},
      {"sha256 short", [](json& j) { j["bundles"][0]["sha256"] = "abcd"; }, BundleErrorKind::BadFormat},
      {"parent path", [](json& j) { j["bundles"][0]["name"] = "../x.assetbundle"; }, BundleErrorKind::BadFormat},
      {"absolute", [](json& j) { j["bundles"][0]["name"] = "/x.assetbundle"; }, BundleErrorKind::BadFormat},
      {"backslash", [](json& j) { j["bundles"][0]["name"] = "a\\b"; }, BundleErrorKind::BadFormat},
      {"empty name", [](json& j) { j["bundles"][0]["name"] = ""; }, BundleErrorKind::BadFormat},
      {"listed twice", [](json& j) { j["bundles"].push_back(j["bundles"][0]); }, BundleErrorKind::BadFormat},
      {"unknown dependency", [](json& j) { j["bundles"][0]["dependencies"] = {"hall/x.assetbundle"}; },
       BundleErrorKind::BadFormat},
      {"depends on itself", [](json& j) { j["bundles"][0]["dependencies"] = {j["bundles"][0]["name"]}; },
       BundleErrorKind::BadFormat},
      {"dependency twice",
       [](json& j) { j["bundles"][0]["dependencies"] = {"hall/a.assetbundle", "hall/a.assetbundle"}; },
       BundleErrorKind::BadFormat},
      {"negative size", [](json& j) { j["bundles"][0]["size"] = -1; }, BundleErrorKind::BadFormat},
      {"size as text", [](json& j) { j["bundles"][0]["size"] = "5"; }, BundleErrorKind::BadFormat},
      {"unsafe variant", [](json& j) { j["bundles"][0]["variant"] = ".."; }, BundleErrorKind::BadFormat},
      {"format 2", [](json& j) { j["format"] = 2; }, BundleErrorKind::BadFormat},
      {"no module", [](json& j) { j.erase("module"); }, BundleErrorKind::BadFormat},
      {"module with slash", [](json& j) { j["module"] = "Hall/x"; }, BundleErrorKind::BadFormat},
      {"bundles not a list", [](json& j) { j["bundles"] = json::object(); }, BundleErrorKind::BadFormat},
      {"top level not an object", [](json& j) { j = json::array(); }, BundleErrorKind::BadFormat},
  };
  for (const Case& c : cases) {
    // A fresh body for each case, so that changes never add up.
    std::vector<uint8_t> body = Body();
    json j = json::parse(body);
    c.change(j);
    std::string text = j.dump();
    auto result = BundleManifest::Decode("m", EncodeManifestStored(std::vector<uint8_t>(text.begin(), text.end())));
    // ASSERT and not EXPECT, because the next line reads the error, which exists only when the
    // decode failed.
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.Error().kind, c.kind) << c.what << ": " << result.Error().ToString();
  }
}

TEST(Manifest, DamagedStoredFormIsRejected) {
  auto key = pack::SigningKey::Generate();
  ASSERT_TRUE(key);
  std::vector<uint8_t> body = Body();
  const std::vector<uint8_t> good = EncodeManifestStored(body, key->Sign(body));
  // Tries every proper prefix of a signed manifest, from no bytes at all to one byte short, so
  // that a cut inside the header, the signature or the body is refused alike.
  for (size_t size = 0; size < good.size(); ++size) {
    ASSERT_FALSE(BundleManifest::Decode("m", std::span<const uint8_t>(good.data(), size))) << size;
  }
  // Each case overwrites one byte of a good signed manifest at a fixed offset in the stored form.
  // The offsets follow the header layout, so a change to that layout has to be carried over here.
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  } cases[] = {{"magic", 0, 'X'}, {"version", 8, 2}, {"signature kind", 10, 7},
               {"reserved", 11, 1}, {"body size", 15, 0x7F}};
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = good;
    damaged[c.at] = c.value;
    EXPECT_FALSE(BundleManifest::Decode("m", damaged)) << c.what;
  }
  // The counterpart of the prefix loop: one byte too many is refused as well, so the stored length
  // must match exactly.
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  EXPECT_FALSE(BundleManifest::Decode("m", longer));
  // The framing is good here and only the body is broken, since its JSON ends inside an open
  // string. This reaches the parser, which the damaged headers need not do.
  std::vector<uint8_t> notJson = EncodeManifestStored(std::vector<uint8_t>{'{', '"'});
  EXPECT_FALSE(BundleManifest::Decode("m", notJson));
}

}  // namespace
}  // namespace quill::platform

namespace quill::platform {
namespace {

// What a decode gives, as text: the manifest's every field, or the error.
std::string Outcome(const std::string& body) {
  // Turning both results into text lets one comparison cover success and failure. Two failing
  // decodes count as alike only if their error texts are equal too, not merely their kinds.
  auto decoded = BundleManifest::Decode("m", EncodeManifestStored(std::vector<uint8_t>(body.begin(), body.end())));
  if (!decoded) return "error: " + decoded.Error().ToString();
  const BundleManifest& m = **decoded;
  std::string text = m.Module() + " " + m.ResVersion() + " " + m.AppVersion();
  for (const ManifestEntry& e : m.Entries()) {
    text += "\n" + e.name + " " + e.hash.ToHex() + " " + ToHex(e.sha256) + " " + std::to_string(e.size) + " [" +
            e.variant + "]";
    // Dependencies and patches are added in their decoded order, so a reader that reordered them
    // would give a different text.
    for (const std::string& dep : e.dependencies) text += " <" + dep;
    for (const BundlePatch& p : e.patches) {
      text += " +" + std::to_string(p.size) + ":" + ToHex(p.sha256) + "/" + std::to_string(p.baseSize) + ":" +
              ToHex(p.baseSha256);
    }
  }
  return text;
}

// The body as the content pipeline writes it is read directly, any other through the general JSON
// reader: the same JSON, written compactly with its keys sorted or spread out with white space,
// decodes to the same manifest or fails with the same reason.
TEST(Manifest, TheWrittenFormAndAnyOtherDecodeAlike) {
  std::vector<ManifestEntry> entries = Entries();
  // The fields are size, digest, base size and base digest. The two patches start from different
  // bases, as a list that names one base twice is refused.
  entries[0].patches = {{10, Sha256({}), 20, entries[1].sha256}, {11, entries[2].sha256, 21, entries[3].sha256}};
  const std::string written = [&] {
    auto body = EncodeManifestBody("Hall", entries, {"1.0.1", "1.0.0"});
    return std::string(body.begin(), body.end());
  }();
  // Edits through the parsed JSON. A plain dump is compact with sorted keys, so the result keeps
  // the layout of the written form.
  const auto edited = [&](const std::function<void(json&)>& change) {
    json j = json::parse(written);
    change(j);
    return j.dump();
  };
  // Edits the raw text, for spellings that a round trip through the parser would lose, such as
  // "\/" for a slash. Only the first match is changed, and a text that is not found makes replace
  // throw, so a case cannot silently test the unedited body.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = written;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string sha = ToHex(entries[0].sha256);
  // Valid and invalid bodies are mixed, and no case states which it is: the loop only demands that
  // both forms agree. Each body must still be parseable JSON, because the loop parses it to build
  // the second form.
  const struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"as written", written},
      {"without versions, patches or variants", std::string(reinterpret_cast<const char*>(Body().data()), Body().size())},
      {"no bundles", edited([](json& j) { j["bundles"] = json::array(); })},
      {"upper-case hex", replaced(sha, [&] { std::string s = sha; for (char& c : s) c = static_cast<char>(std::toupper(c)); return s; }())},
      {"an escaped slash", replaced("\"hall/a.assetbundle\",\"sha256\"", "\"hall\\/a.assetbundle\",\"sha256\"")},
      {"a name beyond ASCII", edited([](json& j) { j["bundles"][0]["name"] = "hall/caf\xc3\xa9.assetbundle"; })},
      {"an unknown member", edited([](json& j) { j["bundles"][0]["zzz"] = 1; j["extra"] = true; })},
      {"size 0 and the largest", edited([](json& j) { j["bundles"][0]["size"] = 0; j["bundles"][1]["size"] = UINT64_MAX; })},
      {"size past 64 bits", replaced("\"size\":1800", "\"size\":18446744073709551616")},
      {"size as a float", replaced("\"size\":1800", "\"size\":1800.0")},
      {"format as a float", replaced("\"format\":1", "\"format\":1.0")},
      {"empty variant", edited([](json& j) { j["bundles"][0]["variant"] = ""; })},
      {"empty res_version", edited([](json& j) { j["res_version"] = ""; })},
      {"a patch base twice", edited([](json& j) { j["bundles"][0]["patches"][1] = j["bundles"][0]["patches"][0]; })},
      {"a patch without its size", edited([](json& j) { j["bundles"][0]["patches"][0].erase("size"); })},
      {"dependencies as text", edited([](json& j) { j["bundles"][0]["dependencies"] = "hall/d.assetbundle"; })},
      {"a name listed twice", edited([](json& j) { j["bundles"].push_back(j["bundles"][0]); })},
      {"a dependency twice", edited([](json& j) { j["bundles"][0]["dependencies"] = {"hall/d.assetbundle", "hall/d.assetbundle"}; })},
      {"a dependency on nothing listed", edited([](json& j) { j["bundles"][3]["dependencies"] = {"hall/x.assetbundle"}; })},
      {"hash not the SHA-256 prefix", edited([](json& j) { j["bundles"][2]["hash"] = std::string(32, 'a'); })},
      {"an unsafe name", edited([](json& j) { j["bundles"][1]["name"] = "hall/../x.assetbundle"; })},
      {"an unsafe module", edited([](json& j) { j["module"] = "Ha/ll"; })},
  };
  for (const Case& c : cases) {
    // The indented dump has line breaks and spaces, which sends it through the general reader.
    // Values may be respelled on the way: 18446744073709551616 is one past the 64-bit range, so
    // the parser keeps it as a float and writes 1.8446744073709552e+19, which must be refused for
    // the same reason.
    const std::string spread = json::parse(c.body).dump(2);
    EXPECT_EQ(Outcome(c.body), Outcome(spread)) << c.what;
  }
  // Searching backwards from position 0 tests for a prefix. Without this check the loop would also
  // pass if both readers refused every body with the same error.
  EXPECT_EQ(Outcome(written).rfind("Hall 1.0.1 1.0.0\nhall/c.assetbundle ", 0), 0u) << Outcome(written);
  // Not JSON at all in the written form's shape: refused as the general reader refuses it.
  for (const std::string& broken : {replaced("\"size\":1800", "\"size\":01800"), written + " x"}) {
    // JSON allows no leading zero in a number and nothing but white space after the top-level
    // value. These bodies cannot go through the loop above, as its own parse would throw.
    EXPECT_TRUE(Outcome(broken).ends_with(": manifest: body is not valid JSON")) << Outcome(broken);
  }
}

}  // namespace
}  // namespace quill::platform
