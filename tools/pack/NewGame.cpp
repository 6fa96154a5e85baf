/*
 * Writes a small, ready-made game into a new or empty folder. The scripts, prefabs and settings
 * are text held in a table in this program, while the sample picture and sound come as bytes from
 * helper functions. WriteNewGame first refuses a folder that holds anything, then writes the
 * table's texts, then the two media files, and returns the relative paths in the order written.
 * The texts refer to each other and to the media by path and by node name, so a rename in one
 * place has to be followed through the others.
 */
#include "pack/NewGame.h"

#include <system_error>
#include <utility>

#include "pack/NewGameMedia.h"
#include "pack/PackFiles.h"

namespace quill::pack {

namespace {

namespace fs = std::filesystem;

// The game's files: its path in DIR and its text.
struct Template {
  // Relative, with forward slashes, which std::filesystem accepts on each platform. An absolute
  // path here would replace the target folder when the two are joined, so the file would land
  // outside it.
  const char* path;
  // Ends at the first zero byte, as a C string does, so this table suits text only. The picture
  // and the sound are passed as byte vectors instead.
  const char* text;
};

// The script loads UIMain.prefab by path and looks up Title, TapBtn, List and Row in it by name,
// so those names must agree in both. UIMain in turn names Hall/Textures/logo.png, and the script
// names Hall/Sound/click.wav, the two paths written by the media step below. Rows are 50 high in a
// list 500 high, so ten fit, and onceCreateLine is 11. Each raw string starts right after its
// opening bracket, which avoids a blank first line, and must not contain its own closing mark, a
// bracket followed by new and a quote.
constexpr Template kTemplates[] = {
    {"Hall/Lua/Common/Main.lua.bytes", R"new(-- The common script: runs when the Lua environment is set up (at launch, again after an update).
-- The shell calls the optional globals Update(dt, unscaledDt), LateUpdate() and FixedUpdate(step)
-- every frame; this one hands the frame to the game.
function Update(dt, unscaledDt)
  if GameMain and GameMain.Update then GameMain.Update(dt, unscaledDt) end
end
)new"},
    {"Hall/Lua/GameMain.lua.bytes", R"new(-- The game's entry: once the launch has finished (the content is current) the shell runs this
-- script and calls GameMain.Start(). Every other GameMain function is optional.
-- State kept in a global survives a reload in `quill dev`; a local starts afresh.
GameMain = GameMain or {}

local GREETING = "Hello from my game"
local SCREEN = "Hall/UI/Main/Prefabs/UIMain.prefab"  -- its picture comes with it
local CLICK = "Hall/Sound/click.wav"
local ITEMS = 100

local loader = nil  -- the screen's prefab while it loads

function GameMain.Start()
  local version = GameChannel.ChannelManager.Instance.resVersion
  print("Hall.GameMain: started on content " .. version .. ": " .. GREETING)
  loader = AssetBundleManager.Instance:LoadAssetAsync(SCREEN)
end

-- The TAP button's handler. The click action calls it through GameMain, so that a reload in
-- `quill dev` reaches it: the new function replaces this one in the same GameMain table.
function GameMain.OnTap()
  SoundManager.Instance:PlayEffect(CLICK, false)
  GameMain.taps = (GameMain.taps or 0) + 1
  GameMain.title.text = GREETING .. " (" .. GameMain.taps .. " taps)"
  print("Hall.GameMain: tapped " .. GameMain.taps .. " times")
end

-- One row of the list, each time the table shows it (index counts from 0). The table calls it
-- through GameMain, so a reload reaches it too.
function GameMain.FillRow(row, index)
  row:GetComponent("TextWidget").text = "Item " .. (index + 1)
end

-- The screen, once its prefab is in: the title, the picture (drawn by the prefab), a button that
-- counts its taps with a click, and a list of ITEMS rows in which only the rows in view exist.
local function Show(prefab)
  local screen = SceneObject.Instantiate(prefab, SceneObject.FindByPath("UIRoot"))
  GameMain.title = screen:Find("Title"):GetComponent("TextWidget")
  GameMain.title.text = GREETING
  screen:Find("TapBtn"):GetComponent("ButtonWidget"):AddClickAction(function() GameMain.OnTap() end)
  local list = screen:Find("List"):GetComponent("TableView")
  list:InitTableView(screen:Find("Row"), ITEMS, function(row, index) GameMain.FillRow(row, index) end)
  print("Hall.GameMain: the list holds " .. ITEMS .. " items, " .. list.liveItemCount .. " rows made")
end

-- Called every frame by the common script's Update.
function GameMain.Update(dt, unscaledDt)
  if loader == nil or not loader.isDone then return end
  local prefab = loader.asset
  loader:Dispose()
  loader = nil
  if prefab == nil then
    print("Hall.GameMain: no screen at " .. SCREEN)
    return
  end
  Show(prefab)
end

-- The application went to the background, or came back.
function GameMain.OnEnterBackground() end
function GameMain.OnEnterForeground() end
-- The application is quitting.
function GameMain.OnApplicationQuit() end
-- A scene was loaded.
function GameMain.OnLevelWasLoaded() end
)new"},
    {"Hall/UI/Launch/Prefabs/UILaunch.prefab", R"new({
  "name": "UILaunch",
  "components": [{"type": "LayoutRect", "anchorMin": [0, 0], "anchorMax": [1, 1]}],
  "children": [
    {"name": "BG",
     "components": [
       {"type": "LayoutRect", "sizeDelta": [2732, 2048]},
       {"type": "PictureWidget", "colour": [0.10, 0.16, 0.28, 1]},
       {"type": "AnimationPlayer", "states": [{"name": "bj_load", "length": 2.0, "loop": true}]}]},
    {"name": "ContentRoot",
     "components": [{"type": "LayoutRect", "anchorMin": [0, 0], "anchorMax": [1, 1]}],
     "children": [
       {"name": "Title", "components": [{"type": "LayoutRect", "anchoredPosition": [0, 90], "sizeDelta": [1000, 60]}, {"type": "TextWidget", "text": "Checking for updates", "fontSize": 40}]},
       {"name": "SliderBar",
        "components": [
          {"type": "LayoutRect", "sizeDelta": [800, 30]},
          {"type": "PictureWidget", "colour": [0.20, 0.23, 0.32, 1]},
          {"type": "SliderWidget", "value": 0, "fill": "ContentRoot/SliderBar/Fill"}],
        "children": [
          {"name": "Fill", "components": [{"type": "LayoutRect", "anchorMin": [0, 0], "anchorMax": [0, 1], "sizeDelta": [0, 0]}, {"type": "PictureWidget", "colour": [0.36, 0.80, 0.46, 1]}]}]},
       {"name": "UpdateImg", "components": [{"type": "LayoutRect", "anchoredPosition": [0, -60], "sizeDelta": [120, 40]}],
        "children": [
          {"name": "UpdateD0", "components": [{"type": "LayoutRect", "anchoredPosition": [-30, 0], "sizeDelta": [30, 40]}, {"type": "TextWidget", "text": ".", "fontSize": 40}]},
          {"name": "UpdateD1", "components": [{"type": "LayoutRect", "anchoredPosition": [0, 0], "sizeDelta": [30, 40]}, {"type": "TextWidget", "text": ".", "fontSize": 40}]},
          {"name": "UpdateD2", "components": [{"type": "LayoutRect", "anchoredPosition": [30, 0], "sizeDelta": [30, 40]}, {"type": "TextWidget", "text": ".", "fontSize": 40}]}]}]}]
}
)new"},
    {"Hall/UI/Common/Prefabs/UINetworkTip.prefab", R"new({
  "name": "UINetworkTip",
  "components": [{"type": "LayoutRect"}, {"type": "UiSurface", "sortOrder": 100}],
  "children": [
    {"name": "BgRoot", "components": [{"type": "LayoutRect", "sizeDelta": [600, 400]}],
     "children": [
       {"name": "Bg", "components": [{"type": "LayoutRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "PictureWidget", "colour": [0.16, 0.18, 0.25, 0.97]}],
        "children": [
          {"name": "Message", "components": [{"type": "LayoutRect", "anchoredPosition": [0, 70], "sizeDelta": [560, 120]}, {"type": "TextWidget", "text": "The network is not reachable.", "fontSize": 28}]},
          {"name": "QuitBtn", "components": [{"type": "LayoutRect", "anchoredPosition": [-140, -110], "sizeDelta": [220, 70]}, {"type": "PictureWidget", "colour": [0.62, 0.28, 0.28, 1]}, {"type": "ButtonWidget"}],
           "children": [{"name": "Text", "components": [{"type": "LayoutRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "TextWidget", "text": "QUIT", "fontSize": 26}]}]},
          {"name": "ReconnectBtn", "components": [{"type": "LayoutRect", "anchoredPosition": [140, -110], "sizeDelta": [220, 70]}, {"type": "PictureWidget", "colour": [0.26, 0.48, 0.74, 1]}, {"type": "ButtonWidget"}],
           "children": [{"name": "Text", "components": [{"type": "LayoutRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "TextWidget", "text": "RECONNECT", "fontSize": 26}]}]}]}]}]}
)new"},
    {"Hall/UI/Common/Prefabs/UIDownloadTip.prefab", R"new({
  "name": "UIDownloadTip",
  "components": [{"type": "LayoutRect"}, {"type": "UiSurface", "sortOrder": 101}],
  "children": [
    {"name": "BgRoot", "components": [{"type": "LayoutRect", "sizeDelta": [600, 400]}],
     "children": [
       {"name": "Bg", "components": [{"type": "LayoutRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "PictureWidget", "colour": [0.16, 0.18, 0.25, 0.97]}],
        "children": [
          {"name": "Panel1", "components": [{"type": "LayoutRect", "anchoredPosition": [0, 100], "sizeDelta": [560, 60]}, {"type": "TextWidget", "text": "A new version of the game is available.", "fontSize": 26}]},
          {"name": "Panel2", "components": [{"type": "LayoutRect", "anchoredPosition": [0, 40], "sizeDelta": [560, 60]}, {"type": "TextWidget", "text": "Please restart the game.", "fontSize": 26}]},
          {"name": "GoBtn", "components": [{"type": "LayoutRect", "anchoredPosition": [0, -110], "sizeDelta": [240, 70]}, {"type": "PictureWidget", "colour": [0.26, 0.48, 0.74, 1]}, {"type": "ButtonWidget"}],
           "children": [{"name": "Text", "components": [{"type": "LayoutRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "TextWidget", "text": "UPDATE", "fontSize": 26}]}]}]}]}]}
)new"},
    {"Hall/UI/Main/Prefabs/UIMain.prefab", R"new({
  "name": "UIMain",
  "components": [{"type": "LayoutRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
  "children": [
    {"name": "Title", "components": [
      {"type": "LayoutRect", "anchoredPosition": [0, 300], "sizeDelta": [900, 70]},
      {"type": "TextWidget", "text": "My game", "fontSize": 44}]},
    {"name": "Logo", "components": [
      {"type": "LayoutRect", "anchoredPosition": [-300, 60], "sizeDelta": [256, 256]},
      {"type": "PictureWidget", "sprite": "Hall/Textures/logo.png"}]},
    {"name": "TapBtn", "components": [
      {"type": "LayoutRect", "anchoredPosition": [-300, -190], "sizeDelta": [280, 90]},
      {"type": "PictureWidget", "colour": [0.26, 0.48, 0.74, 1]},
      {"type": "ButtonWidget"}],
     "children": [{"name": "Text", "components": [
       {"type": "LayoutRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
       {"type": "TextWidget", "text": "TAP", "fontSize": 32}]}]},
    {"name": "List", "components": [
      {"type": "LayoutRect", "anchoredPosition": [260, -20], "sizeDelta": [460, 500]},
      {"type": "PictureWidget", "colour": [0.12, 0.14, 0.20, 1]},
      {"type": "ScrollWidget", "content": "List/Viewport/Content", "viewport": "List/Viewport",
       "horizontal": false},
      {"type": "TableView", "maxPerLine": 1, "onceCreateLine": 11}],
     "children": [
       {"name": "Viewport", "components": [
         {"type": "LayoutRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
         {"type": "ClipMask"}],
        "children": [{"name": "Content", "components": [{"type": "LayoutRect"}]}]}]},
    {"name": "Row", "components": [
      {"type": "LayoutRect", "sizeDelta": [460, 50]},
      {"type": "TextWidget", "text": "row", "fontSize": 28}]}]
}
)new"},
    {"build_settings.json", R"new({
  "update": {
    "host": "updates.example.com"
  },
  "launch": {"crashWindowSeconds": 10},
  "lua": {"callTimeLimitSeconds": 10}
}
)new"},
};

}  // namespace

// Stops at the first failure and returns its error in place of the list. Files written before that
// stay where they are, so the folder is no longer empty and another run into it is refused until
// it has been cleared.
BundleResult<std::vector<std::string>> WriteNewGame(const fs::path& dir) {
  // 1. An author's folder is never written into.
  std::error_code ec;
  // A missing path passes, and so does an empty folder; one that holds just a hidden file is
  // refused. The folder test has to stand beside is_empty, which is also true for a regular file
  // of zero bytes: without it such a file would be taken for an empty folder. Passing `ec` makes
  // these calls report through it instead of throwing.
  if (fs::exists(dir, ec) && !(fs::is_directory(dir, ec) && fs::is_empty(dir, ec))) {
    // The message names the path and states the rule, so the person running the command knows to
    // choose another folder.
    return PackFailure(dir.string() + " exists and is not empty: quill-pack new writes a game "
                       "into a new or empty folder only").Error();
  }
  // 2. Each file whole, in its place.
  std::vector<std::string> written;
  // The table's order is the order of writing and of the returned list. A new text file needs just
  // another entry in the table, with no change to this loop.
  for (const Template& file : kTemplates) {
    // Paths such as Hall/UI/Main/Prefabs/UIMain.prefab are several folders deep and no folder is
    // made here, so this step counts on the write helper to create the missing parents.
    if (auto status = WriteTextAtomic(dir / file.path, file.text); !status) return status.Error();
    // Added only after the write succeeded, so the list does not name a file that failed. The path
    // stays relative, without `dir`.
    written.emplace_back(file.path);
  }
  // 3. The sample picture and sound the first screen uses.
  auto logo = SampleLogoPng();
  // Making the picture can fail, so it is checked before its bytes are taken out below. The sound
  // comes back as plain bytes with no result to check. On failure neither media file is written.
  if (!logo) return logo.Error();
  // A plain array builds its pairs in place, so the picture's bytes are moved in; a std::vector
  // filled from the same braces would copy them. `logo` must not be read after this. These two
  // paths have to match the ones in the prefab and the script above.
  const std::pair<const char*, std::vector<uint8_t>> media[] = {
      {"Hall/Textures/logo.png", std::move(*logo)}, {"Hall/Sound/click.wav", SampleClickWav()}};
  // Bound by reference, so the byte vectors are not copied on each turn.
  for (const auto& [path, bytes] : media) {
    // Takes the vector with its length, so zero bytes inside the picture or sound do not cut the
    // file short as they would with the text table.
    if (auto status = WriteFileAtomic(dir / path, bytes); !status) return status.Error();
    written.emplace_back(path);
  }
  // On success this holds nine paths: the seven texts in table order, from
  // Hall/Lua/Common/Main.lua.bytes to build_settings.json, then the picture and the sound.
  return written;
}

}  // namespace quill::pack
