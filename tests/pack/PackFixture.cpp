/*
 * Creates the input folders of the pack tests and reads results back for comparison. A test
 * usually takes its scratch folder from TestDir, has MakeContent fill it, runs a build, and may
 * compare two FilesBelow maps to see whether a tree changed.
 */
#include "pack/PackFixture.h"

#include "platform_bundle/Fixtures.h"

namespace quill::testing {

namespace fs = std::filesystem;

ContentTree MakeContent(const fs::path& root) {
  ContentTree tree{root / "Assets"};
  const fs::path hall = tree.module("Hall");
  WriteFile(hall / "pack.rules", "UI folders\nSound files\nArt/HD bundle variant=hd\nEditor ignore\n");
  WriteFile(hall / "Lua/Common/Main.lua.bytes", "print('main')\n");
  WriteFile(hall / "Lua/GameMain.lua.bytes", "return { start = function() end }\n");
  WriteFile(hall / "UI/Common/Icon.png", MakePng(4, 4));
  // Names the icon by its short path and the sound by its full one, which makes the prefab's
  // bundle depend on two others.
  WriteFile(hall / "UI/Prefabs/Panel.prefab",
            R"({"name":"Panel","components":[{"type":"Image","sprite":"Hall/UI/Common/Icon.png"}],)"
            R"("click":"Assets/AssetsPackage/Hall/Sound/Click.wav"})");
  WriteFile(hall / "Sound/Click.wav", MakeWav({1, 1, 8000, 16, false, {0, 0, 0, 0x40}, {}, 0}));
  WriteFile(hall / "Art/HD/bg.jpg", MakeJpeg(8, 8));
  WriteFile(hall / "Editor/notes.txt", "not content");
  WriteFile(hall / "Lua/.swap", "editor leftovers");
  WriteFile(tree.module("Poker") / "Lua/Main.lua.bytes", "print('poker')\n");
  return tree;
}

std::map<std::string, std::vector<uint8_t>> FilesBelow(const fs::path& root) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Keys use forward slashes and are relative, so they do not depend on the scratch folder.
    if (entry.is_regular_file()) files[entry.path().lexically_relative(root).generic_string()] = ReadFile(entry.path());
  }
  return files;
}

fs::path TestDir() {
  // Null outside a running test, so call TestDir only from a test body.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return FreshDir(std::string("pack_") + info->test_suite_name() + "_" + info->name());
}

}  // namespace quill::testing
