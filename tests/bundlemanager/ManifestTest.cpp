// The manifest wrapper: queries while loaded or not, the download list, and persisting the bytes.
#include <gtest/gtest.h>

#include <filesystem>

#include "assetbundles/Manifest.h"
#include "foundation/GameUtility.h"
#include "platform/Engine.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/bundle/Digest.h"
#include "platform/bundle/ManifestWriter.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

using platform::Bundle;

struct Listed {
  std::string name;
  std::string content;  // stands for the bundle file; its SHA-256 gives the hash
  // The default lets a test list an entry with only a name and content.
  std::vector<std::string> dependencies = {};
};

// Encodes a manifest into bundle bytes in memory and decodes them again, so the wrapper loads what
// a real bundle would give it. Hash and size both come from the content: two lists that give a
// name the same content agree on its hash, and changed content changes it.
std::unique_ptr<Bundle> ManifestBundle(const std::string& module, const std::vector<Listed>& list) {
  std::vector<platform::ManifestEntry> entries;
  for (const auto& l : list) {
    platform::ManifestEntry e;
    e.name = l.name;
    e.sha256 = platform::Sha256(std::span(reinterpret_cast<const uint8_t*>(l.content.data()),
                                          l.content.size()));
    e.hash = platform::BundleHash::FromSha256(e.sha256);
    e.size = l.content.size();
    e.dependencies = l.dependencies;
    entries.push_back(e);
  }
  platform::BundleWriter writer;
  writer.Add(Manifest::assetName, platform::AssetType::Manifest,
             platform::EncodeManifestStored(platform::EncodeManifestBody(module, entries)));
  auto bytes = writer.Finish();
  EXPECT_TRUE(bytes);
  auto bundle = Bundle::Decode(std::move(*bytes));
  EXPECT_TRUE(bundle);
  return std::move(*bundle);
}

Manifest Loaded(const std::vector<Listed>& list) {
  Manifest m("Hall");
  // The bundle is a temporary that is destroyed at the end of this statement, so the returned
  // manifest has to answer its queries without it.
  m.LoadFromAssetbundle(ManifestBundle("Hall", list).get());
  return m;
}

TEST(ManifestTest, NamesItsBundleAndAnswersEmptyWhileNotLoaded) {
  testing::LogCapture log;
  Manifest m("Hall");
  EXPECT_EQ(m.AssetbundleName(), "Hall_AB/Hall_AB");
  // Loading from null leaves the manifest in the not loaded state, where queries answer with zero
  // or empty values instead of failing.
  m.LoadFromAssetbundle(nullptr);
  EXPECT_EQ(m.Length(), 0u);
  EXPECT_TRUE(m.GetAllAssetBundleNames().empty());
  EXPECT_TRUE(m.GetAllDependencies("hall/lua.assetbundle").empty());
  EXPECT_TRUE(m.GetAssetBundleHash("hall/lua.assetbundle").IsZero());
}

TEST(ManifestTest, AnswersTheQueriesOfALoadedManifest) {
  Manifest m = Loaded({{"hall/ui.assetbundle", "ui", {"hall/atlas.assetbundle"}},
                       {"hall/atlas.assetbundle", "atlas", {"hall/fonts.assetbundle"}},
                       {"hall/fonts.assetbundle", "fonts"}});
  EXPECT_EQ(m.Length(), 3u);
  EXPECT_EQ(m.GetAllAssetBundleNames(),
            (std::vector<std::string>{"hall/ui.assetbundle", "hall/atlas.assetbundle",
                                      "hall/fonts.assetbundle"}));
  EXPECT_EQ(m.GetDirectDependencies("hall/ui.assetbundle"),
            std::vector<std::string>{"hall/atlas.assetbundle"});
  // The chain runs from ui to atlas to fonts. The direct query stops at atlas, while this one
  // follows the chain and lists the nearer bundle first.
  EXPECT_EQ(m.GetAllDependencies("hall/ui.assetbundle"),
            (std::vector<std::string>{"hall/atlas.assetbundle", "hall/fonts.assetbundle"}));
  EXPECT_FALSE(m.GetAssetBundleHash("hall/ui.assetbundle").IsZero());
}

TEST(ManifestTest, ComparesAgainstTheWantedManifest) {
  // CompareTo lists the names of the other manifest that are absent here or have another hash, in
  // the other's order. Against host, new is absent, b differs because its content changed from 2
  // to 2 changed, and a matches, which gives new, b. A name found only here, such as only-local,
  // is not reported.
  const Manifest local = Loaded({{"a", "1"}, {"b", "2"}, {"only-local", "3"}});
  const Manifest same = Loaded({{"a", "1"}, {"b", "2"}});
  const Manifest host = Loaded({{"new", "0"}, {"b", "2 changed"}, {"a", "1"}});
  const Manifest notLoaded("Hall");
  struct Case {
    const char* name;
    // Held by reference, so the manifests must be declared before the table and outlive it.
    const Manifest& self;
    const Manifest* other;
    std::vector<std::string> expected;
  } cases[] = {
      {"same content", local, &same, {}},
      {"new and changed, in host order", local, &host, {"new", "b"}},
      {"nothing local", notLoaded, &host, {"new", "b", "a"}},
      {"host not loaded", local, &notLoaded, {}},
      {"no host: everything of this one", host, nullptr, {"new", "b", "a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.self.CompareTo(c.other), c.expected) << c.name;
}

TEST(ManifestTest, SavesOnlyBytesItHasToThePersistentCopy) {
  testing::LogCapture log;
  namespace fs = std::filesystem;
  platform::Paths paths;
  paths.persistentRoot = fs::path(std::getenv("QUILL_TEST_TMP")) / "manifest-save";
  // A file left by an earlier run would defeat the check that nothing is written without bytes.
  fs::remove_all(paths.persistentRoot);
  // The manifest is given no path; it reaches the persistent root through the engine, which
  // therefore has to exist before the first save.
  platform::Engine engine(nullptr, paths);
  Manifest m("Hall");
  m.SaveToDiskCahce();
  EXPECT_FALSE(fs::exists(paths.persistentRoot / "Hall_AB/Hall_AB"));
  // SaveBytes only hands the bytes over; the following call writes them under the persistent root,
  // at the same relative path that AssetbundleName gives.
  m.SaveBytes({1, 2, 3});
  m.SaveToDiskCahce();
  const auto written = GameUtility::SafeReadAllBytes((paths.persistentRoot / "Hall_AB/Hall_AB").string());
  EXPECT_EQ(written, (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace quill
