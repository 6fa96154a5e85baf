#pragma once
// `quill-pack new DIR`: a complete, minimal game to start from. DIR receives the Hall module
//   Hall/Lua/Common/Main.lua.bytes            the common script (the per-frame Update)
//   Hall/Lua/GameMain.lua.bytes               GameMain.Start and every hook the shell calls
//   Hall/UI/Launch/Prefabs/UILaunch.prefab    the launch screen (title, progress bar)
//   Hall/UI/Common/Prefabs/UINetworkTip.prefab  the network dialog (QUIT, RECONNECT)
//   Hall/UI/Common/Prefabs/UIDownloadTip.prefab the new-version dialog
//   Hall/UI/Main/Prefabs/UIMain.prefab        the game's first screen: a text, a picture, a button
//                                             and a list of 100 items
//   Hall/Textures/logo.png, Hall/Sound/click.wav  the picture it shows and the sound its button makes
// and build_settings.json, which `quill-pack build --out` completes (the manifest key) into the
// package. DIR is refused when it exists and is not empty: nothing of an author's is replaced.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bundle/BundleResult.h"

namespace quill::pack {

// Writes the game; returns the files written, relative to `dir`.
platform::BundleResult<std::vector<std::string>> WriteNewGame(const std::filesystem::path& dir);

}  // namespace quill::pack
