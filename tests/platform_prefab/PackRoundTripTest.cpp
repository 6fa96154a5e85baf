// A prefab that names a texture and a sound travels through quill-pack: its bundle comes to
// depend on theirs, and instantiating it out of the built bundles, with assets resolved through
// the module's asset path map, gives objects that carry those very assets.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "assetbundles/BundleNaming.h"
#include "platform/bundle/Audio.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleManifest.h"
#include "platform/bundle/Prefab.h"
#include "platform/bundle/Texture.h"
#include "platform/prefab/Instantiate.h"
#include "platform/ui/DrawMaterial.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/SoundSource.h"
#include "platform/ui/TextWidget.h"
#include "platform_bundle/Fixtures.h"
#include "platform_ui/UiFixture.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;
using quill::testing::FreshDir;
using quill::testing::WriteFile;

// Runs the pack executable through the shell, with stderr folded into stdout so that `output` also
// holds its error messages. Text is appended, so whatever the caller already had in `output` stays
// in front.
int RunPack(const std::string& arguments, std::string& output) {
  const std::string command = std::string(QUILL_PACK_EXE) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = pclose(pipe);
  // The exit code means something only after a normal exit; a shell ended by a signal gives -1,
  // which no caller can take for the 0 of a good build.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The built module, read the way the shell reads it: package path -> bundle through the map,
// bundles opened on first use and kept, assets loaded by their engine asset name.
class BuiltModule {
 public:
  // The asset map lies in a bundle itself, so that one is opened by its file name while
  // `bundleOf_` is still empty. Every later lookup by path needs the entries filled in here.
  explicit BuiltModule(fs::path folder) : folder_(std::move(folder)) {
    auto map = Open("hall/assetsmap_bytes.assetbundle")->Load<BytesAsset>("Assets/AssetsPackage/Hall/AssetsMap.bytes");
    std::istringstream lines{std::string((*map)->Text())};
    for (std::string line; std::getline(lines, line);) {
      // Each line is bundle, comma, package path, cut at the first comma: "a,b,c" files bundle "a"
      // under path "b,c". A path may therefore contain commas, a bundle name may not.
      const size_t comma = line.find(',');
      bundleOf_[line.substr(comma + 1)] = line.substr(0, comma);
    }
  }

  // Takes both spellings of a path and brings them to the package form that keys the map, so
  // "Assets/AssetsPackage/Hall/Sound/Click.wav" and "Hall/Sound/Click.wav" find the same entry. A
  // path the map doesn't list gives null.
  std::shared_ptr<Asset> Load(const std::string& path) {
    const std::string packagePath = IsPackagePath(path) ? AssetsPathToPackagePath(path) : path;
    auto it = bundleOf_.find(packagePath);
    if (it == bundleOf_.end()) return nullptr;
    // Noted before the bundle is opened, so the set tells which bundles were asked for, even if
    // the load then fails.
    bundlesUsed.insert(it->second);
    auto asset = Open(it->second)->Load(PackagePathToAssetsPath(packagePath));
    return asset ? *asset : nullptr;
  }

  // Throws for a path the map doesn't list, which ends the test there instead of handing on an
  // empty bundle name.
  const std::string& BundleOf(const std::string& packagePath) { return bundleOf_.at(packagePath); }

  // The manifest is reached by its bundle's fixed file name, past the map, so reading it leaves no
  // trace in `bundlesUsed`.
  std::shared_ptr<BundleManifest> Manifest() {
    auto manifest = Open("Hall_AB")->Load<BundleManifest>(kManifestAssetName);
    return manifest ? *manifest : nullptr;
  }

  // Filled by Load alone and never reset here; a test clears it to start a new count.
  std::set<std::string> bundlesUsed;

 private:
  // The map slot is taken by reference, so a successful read fills it and later calls reuse the
  // bundle. A failed read records a test failure and leaves the slot null, so the next call tries
  // again. The returned pointer belongs to `open_` and lasts as long as this object.
  Bundle* Open(const std::string& name) {
    auto& bundle = open_[name];
    if (bundle == nullptr) {
      auto read = Bundle::ReadFile(folder_ / name);
      EXPECT_TRUE(read) << name << ": " << read.Error().ToString();
      if (read) bundle = std::move(*read);
    }
    return bundle.get();
  }

  fs::path folder_;
  std::map<std::string, std::string> bundleOf_;
  std::map<std::string, std::unique_ptr<Bundle>> open_;
};

TEST(PackRoundTripTest, PrefabBuiltByQuillPackInstantiatesWithItsAssets) {
  const fs::path dir = FreshDir("prefab_pack_round_trip");
  const fs::path hall = dir / "Assets/AssetsPackage/Hall";
  WriteFile(hall / "pack.rules", "UI folders\nSound files\n");
  WriteFile(hall / "UI/Common/Icon.png", testing::MakePng(4, 4));
  WriteFile(hall / "Sound/Click.wav", testing::MakeWav({1, 1, 8000, 16, false, std::vector<uint8_t>(800, 0), {}, 0}));
  // The icon is named twice, as the sprite and as the material's texture, and by its package path;
  // the clip is named by its full Assets path. Between them they take both branches of
  // BuiltModule::Load.
  WriteFile(hall / "UI/Prefabs/UINetworkTip.prefab", R"({
    "name": "UINetworkTip",
    "materials": {"Glow": {"shader": "UI/Glow", "properties": {
        "_MainTex": {"kind": "texture", "texture": "Hall/UI/Common/Icon.png", "offset": [0, 0.5]}}}},
    "components": [{"type": "LayoutRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                   {"type": "UiSurface", "sortOrder": 1000}],
    "children": [
      {"name": "BgRoot", "components": [{"type": "LayoutRect", "sizeDelta": [640, 360]}],
       "children": [
         {"name": "Bg", "components": [{"type": "LayoutRect"},
                                       {"type": "PictureWidget", "sprite": "Hall/UI/Common/Icon.png", "material": "Glow"}],
          "children": [{"name": "Title", "components": [{"type": "LayoutRect"},
                                                        {"type": "TextWidget", "text": "Network error"}]}]}]},
      {"name": "Click", "components": [{"type": "SoundSource", "clip": "Assets/AssetsPackage/Hall/Sound/Click.wav"}]}]})");
  WriteFile(hall / "Lua/Main.lua.bytes", "return {}\n");

  std::string output;
  // Fatal on failure, since everything below reads the files this build writes; the tool's own
  // output becomes the failure message.
  ASSERT_EQ(RunPack("build --assets " + (dir / "Assets").string() + " --out " + (dir / "package").string() +
                        " --res-version 1.0.0 --app-version 1.0.0 --module Hall",
                    output),
            0)
      << output;

  BuiltModule module(dir / "package/Hall_AB");
  const std::string prefabBundle = module.BundleOf("Hall/UI/Prefabs/UINetworkTip.prefab");
  const std::string iconBundle = module.BundleOf("Hall/UI/Common/Icon.png");
  const std::string soundBundle = module.BundleOf("Hall/Sound/Click.wav");
  auto manifest = module.Manifest();
  ASSERT_NE(manifest, nullptr);
  auto dependencies = manifest->DirectDependencies(prefabBundle);
  // Both lists are sorted because the order of dependencies is not under test. Comparing whole
  // vectors still catches a missing, extra or repeated bundle.
  std::sort(dependencies.begin(), dependencies.end());
  std::vector<std::string> expected{iconBundle, soundBundle};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dependencies, expected);

  // The cast gives null for an asset of another type as well as for one that wasn't found, so the
  // next line covers both.
  auto prefab = std::dynamic_pointer_cast<PrefabAsset>(module.Load("Hall/UI/Prefabs/UINetworkTip.prefab"));
  ASSERT_NE(prefab, nullptr);
  // Loading the prefab has just recorded its own bundle; without this the set compared below would
  // hold more than what Instantiate asks for.
  module.bundlesUsed.clear();

  testing::UiScene ui;
  const auto result = Instantiate(ui.Scene(), *prefab,
                                  {nullptr, false, [&](const std::string& path) { return module.Load(path); }});
  ASSERT_TRUE(result) << result.error;
  // The message is evaluated only when the check fails, that is when there is a first warning, so
  // front() never meets an empty list.
  EXPECT_TRUE(result.warnings.empty()) << result.warnings.front();
  // Everything the instance needed came from the bundles the manifest lists as dependencies.
  EXPECT_EQ(module.bundlesUsed, (std::set<std::string>(expected.begin(), expected.end())));

  auto* picture = result.root->FindChild("BgRoot/Bg")->GetComponent<PictureWidget>();
  ASSERT_NE(picture->Sprite(), nullptr);
  EXPECT_EQ(picture->Sprite()->Width(), 4);
  const auto pixels = picture->Sprite()->Pixels();
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.end()), testing::RgbaPattern(4, 4));
  // Compares pointers, not pixels: two references to one file must end in the same object. Keeping
  // bundles open in `open_` means both loads go to the same Bundle.
  EXPECT_EQ(picture->Material()->Texture("_MainTex"), picture->Sprite()) << "one loaded texture";
  EXPECT_EQ(picture->Material()->TextureOffset("_MainTex"), (Vec2{0, 0.5}));
  EXPECT_EQ(result.root->FindChild("BgRoot/Bg/Title")->GetComponent<TextWidget>()->Text(), "Network error");
  auto* sound = result.root->FindChild("Click")->GetComponent<SoundSource>();
  ASSERT_NE(sound->Clip(), nullptr);
  // The 800 bytes of 16-bit mono sound make 400 frames of 2 bytes, and 400 frames at 8000 Hz last
  // 0.05 s.
  EXPECT_EQ(sound->Clip()->FrameCount(), 400u);
  EXPECT_NEAR(sound->Clip()->LengthSeconds(), 0.05, 1e-12);
  EXPECT_EQ(result.root->GetComponent<UiSurface>()->SortOrder(), 1000);
}

}  // namespace
}  // namespace quill::platform
