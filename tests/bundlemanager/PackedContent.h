#pragma once
// The Hall module built by quill-pack into a packaged root, for the bundle manager tests:
//   hall/lua.assetbundle     Lua/Common/Main.lua.bytes, Lua/Common/Util.lua.bytes
//   hall/atlas.assetbundle   Atlas/icon.png
//   hall/ui.assetbundle      UI/panel.prefab, which names the icon: depends on the atlas bundle
//   hall/hud.assetbundle     Hud/badge.prefab, which names the icon too
//   hall/b1..b6.assetbundle  one text file each
#include <filesystem>
#include <string>

namespace quill::testing {

struct PackedContent {
  std::filesystem::path packagedRoot;
  std::filesystem::path persistentRoot;
  std::filesystem::path authoring;  // the folder holding AssetsPackage/
};

// Builds the content under QUILL_TEST_TMP/<name>. Fails the test on a build error.
PackedContent PackHall(const std::string& name);

}  // namespace quill::testing
