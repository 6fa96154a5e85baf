// `quill dev` as an author uses it: the demo's loose folder runs without packing, an edited asset
// and an edited script take effect while the game runs, a script that does not compile is printed
// as a script error and its fix recovers. And the other side of the line: the shipped path never
// runs loose files. Every wait is for a line the session prints, bounded in real time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/QuillProcess.h"
#include "platform/image/ImageCodec.h"
#include "platform_bundle/Fixtures.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::Has;
using testing::Live;
using testing::Quoted;
using testing::Ran;
using testing::Shell;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// `text` with its first `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Written to a temporary name and renamed into place, as editors save.
void Save(const fs::path& file, const std::string& text) {
  const fs::path temporary = file.parent_path() / ("." + file.filename().string() + ".saving");
  std::ofstream(temporary) << text;
  fs::rename(temporary, file);
}

class QuillDevTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testing::FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    game = root / "game";
    fs::copy(fs::path(QUILL_DEMO_CONTENT) / "v1", game, fs::copy_options::recursive);
    gameMain = game / "Hall/Lua/GameMain.lua.bytes";
    // The demo leaves its lobby after a few idle seconds; this session stays until it is ended.
    Save(gameMain, Replaced(ReadText(gameMain), "local IDLE_FRAMES = 300", "local IDLE_FRAMES = 1e12"));
  }

  fs::path root;
  fs::path game;
  fs::path gameMain;
};

TEST_F(QuillDevTest, ScriptsAndAssetsReloadWhileTheGameRunsAndAScriptErrorIsRecoveredFrom) {
  // The lobby shows the banner picture.
  const fs::path lobby = game / "Hall/UI/Lobby/Prefabs/UILobby.prefab";
  Save(lobby, Replaced(ReadText(lobby), "\"children\": [", R"("children": [
    {"name": "Banner", "components": [{"type": "LayoutRect", "sizeDelta": [48, 24]},
      {"type": "PictureWidget", "sprite": "Hall/Textures/banner.png"}]},)"));
  Live dev({QUILL_EXE, "dev", game.string(), "--persistent-root", (root / "persistent").string(),
            "--cache", (root / "cache").string(), "--seconds", "600"});
  ASSERT_TRUE(dev.WaitFor("quill dev: DEVELOPMENT ONLY: running the loose files of ")) << dev.Output();
  ASSERT_TRUE(dev.WaitFor("quill dev: the game runs on ")) << dev.Output();
  ASSERT_TRUE(dev.WaitFor("Hall.GameMain: Hall/Texts/welcome.txt is \"")) << dev.Output();
  ASSERT_TRUE(dev.WaitFor("Hall.GameMain: the lobby lists 1000 rooms")) << dev.Output();

  // An asset: served new from then on.
  Save(game / "Hall/Texts/welcome.txt", "Edited while running\n");
  ASSERT_TRUE(dev.WaitFor("quill dev: reloaded Hall/Texts/welcome.txt: the next load gets the new one"))
      << dev.Output();

  // A texture: the picture in the scene shows the new one.
  const std::vector<uint8_t> png = testing::MakePng(5, 7);
  Save(game / "Hall/Textures/banner.png", std::string(png.begin(), png.end()));
  ASSERT_TRUE(dev.WaitFor("quill dev: reloaded Hall/Textures/banner.png: 1 picture in the scene updated"))
      << dev.Output();

  // A script: its new per-frame function takes over, in the same environment and scene.
  const std::string original = ReadText(gameMain);
  // Globals outlive a reload in the one environment: `runs` counts the runs of this text.
  const std::string edited = Replaced(original, "\nreturn GameMain", R"(
runs, said, pending = (runs or 0) + 1, false, nil
function GameMain.Update()
  if said then return end
  pending = pending or AssetBundleManager.Instance:LoadAssetAsync("Hall/Texts/welcome.txt")
  if not pending.isDone then return end
  said = true
  print(string.format("edited GameMain: %s, lobby kept: %s, run %d",
                      pending.asset.text:gsub("%s+$", ""),
                      tostring(SceneObject.FindByPath("UIRoot/UILobby") ~= nil), runs))
  pending:Dispose()
end
return GameMain)");
  Save(gameMain, edited);
  ASSERT_TRUE(dev.WaitFor("quill dev: reloaded Hall/Lua/GameMain.lua.bytes: ran Hall.GameMain again"))
      << dev.Output();
  ASSERT_TRUE(dev.WaitFor("edited GameMain: Edited while running, lobby kept: true, run 1"))
      << dev.Output();

  // A script that does not compile: a script error, and the session goes on.
  Save(gameMain, edited + "\nlocal = 1\n");
  ASSERT_TRUE(dev.WaitFor("script error: error loading module 'Hall.GameMain'")) << dev.Output();
  // Named by the file on disk, which an editor or a terminal opens.
  ASSERT_TRUE(dev.WaitFor(gameMain.string() + ":")) << dev.Output();
  ASSERT_TRUE(dev.WaitFor("quill dev: reloaded Hall/Lua/GameMain.lua.bytes: Hall.GameMain failed"))
      << dev.Output();

  // Its fix runs again.
  Save(gameMain, Replaced(edited, "edited GameMain:", "fixed GameMain:"));
  ASSERT_TRUE(dev.WaitFor("quill dev: reloaded Hall/Lua/GameMain.lua.bytes: ran Hall.GameMain again"))
      << dev.Output();
  ASSERT_TRUE(dev.WaitFor("fixed GameMain: Edited while running, lobby kept: true, run 2")) << dev.Output();

  // A session that had a script error ends with 3, as a run does.
  EXPECT_EQ(dev.Stop(), 3) << dev.Output();
  EXPECT_TRUE(Has(Ran{0, dev.Output()}, "quill dev: 1 script error in this session")) << dev.Output();
  // The session's built content goes with it.
  for (const auto& entry : fs::directory_iterator(root / "cache")) {
    EXPECT_EQ(entry.path().filename().string().find("dev-session-"), std::string::npos) << entry.path();
  }
}

// A handler registered before a reload (here one kept in a global, as a button keeps its click
// action) reaches the new code: the module's table stays, with the new functions in it.
TEST_F(QuillDevTest, AReloadReachesHandlersRegisteredBeforeIt) {
  const std::string script = R"(local M = {}
GameMain = M
local last = nil
function M.Say() return "the first text" end
function M.Start() held = function() return M.Say() end end
function M.Update()
  local said = held()
  if said ~= last then print("the handler says " .. said); last = said end
end
)";
  Save(gameMain, script);
  Live dev({QUILL_EXE, "dev", game.string(), "--persistent-root", (root / "persistent").string(),
            "--cache", (root / "cache").string(), "--seconds", "600"});
  ASSERT_TRUE(dev.WaitFor("the handler says the first text")) << dev.Output();
  Save(gameMain, Replaced(script, "the first text", "the second text"));
  ASSERT_TRUE(dev.WaitFor("quill dev: reloaded Hall/Lua/GameMain.lua.bytes: ran Hall.GameMain again"))
      << dev.Output();
  ASSERT_TRUE(dev.WaitFor("the handler says the second text")) << dev.Output();
  EXPECT_EQ(dev.Stop(), 0) << dev.Output();
}

// A script that destroys the session's object ends the watching, not the process's memory.
TEST_F(QuillDevTest, AGameThatDestroysTheSessionObjectEndsInOrder) {
  Save(gameMain, "GameMain = {}\nfunction GameMain.Start()\n"
                 "  SceneObject.Destroy(SceneObject.FindByPath(\"DevSession\"))\n"
                 "  print('destroyed the session')\nend\n");
  const Ran ran = Shell(std::string(QUILL_EXE) + " dev " + Quoted(game) + " --persistent-root " +
                        Quoted(root / "persistent") + " --cache " + Quoted(root / "cache") +
                        " --seconds 2");
  EXPECT_TRUE(Has(ran, "destroyed the session")) << ran.output;
  EXPECT_EQ(ran.status, 0) << ran.output;
  EXPECT_FALSE(Has(ran, "never started")) << ran.output;
}

// A script error shows in the window as well as on the console: a band over the top of the screen
// (here in a screenshot), and a session that had one exits with 3.
TEST_F(QuillDevTest, AScriptErrorShowsOverTheGameAndFailsTheSession) {
  const auto redTop = [](const fs::path& png) {
    auto image = platform::DecodeImage(testing::ReadFile(png));
    if (!image) return false;
    const uint8_t* pixel = &image->rgba[(10 * static_cast<size_t>(image->width) + 5) * 4];
    return pixel[0] > 140 && pixel[1] < 60 && pixel[2] < 60;
  };
  const auto shot = [&](const std::string& name) {
    return Shell("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(QUILL_EXE) + " dev " + Quoted(game) +
                 " --persistent-root " + Quoted(root / "persistent") + " --cache " + Quoted(root / "cache") +
                 " --screenshot " + Quoted(root / name) + " --at 1");
  };
  const Ran fine = shot("fine.png");
  EXPECT_EQ(fine.status, 0) << fine.output;
  EXPECT_FALSE(redTop(root / "fine.png"));

  Save(gameMain, Replaced(ReadText(gameMain), "function GameMain.Start()", "function GameMain.Start()\n  error('start broke')"));
  const Ran failed = shot("failed.png");
  EXPECT_EQ(failed.status, 3) << failed.output;
  EXPECT_TRUE(Has(failed, "script error: " + gameMain.string() + ":")) << failed.output;
  EXPECT_TRUE(redTop(root / "failed.png")) << "the error band over the game";
}

TEST_F(QuillDevTest, AFolderThatDoesNotBuildStartsTheGameOnceItIsFixed) {
  const fs::path banner = game / "Hall/Textures/banner.png";
  const std::string picture = ReadText(banner);
  Save(banner, "not a picture");
  Live dev({QUILL_EXE, "run", "--content", game.string(), "--persistent-root",
            (root / "persistent").string(), "--cache", (root / "cache").string(), "--seconds", "600"});
  ASSERT_TRUE(dev.WaitFor("quill dev: DEVELOPMENT ONLY")) << dev.Output();
  ASSERT_TRUE(dev.WaitFor("quill dev: Hall does not build: ")) << dev.Output();
  ASSERT_TRUE(dev.WaitFor("Hall/Textures/banner.png")) << dev.Output();
  ASSERT_TRUE(dev.WaitFor("the game starts once it builds")) << dev.Output();
  Save(banner, picture);
  ASSERT_TRUE(dev.WaitFor("quill dev: the game runs on ")) << dev.Output();
  ASSERT_TRUE(dev.WaitFor("Hall.GameMain: Hall/Textures/banner.png is a ")) << dev.Output();
  EXPECT_EQ(dev.Stop(), 0) << dev.Output();
}

TEST_F(QuillDevTest, TheShippedPathNeverRunsLooseFiles) {
  const std::string quill = std::string(QUILL_EXE) + " run --virtual-clock --seconds 5 --persistent-root " +
                            Quoted(root / "persistent") + " --cache " + Quoted(root / "cache");
  // A loose folder given as the package is refused, not run.
  const Ran loose = Shell(quill + " --packaged-root " + Quoted(game));
  EXPECT_EQ(loose.status, 2) << loose.output;
  EXPECT_TRUE(Has(loose, "holds loose authoring files, not packed content")) << loose.output;
  EXPECT_FALSE(Has(loose, "Hall.GameMain")) << loose.output;
  EXPECT_FALSE(Has(loose, "DEVELOPMENT ONLY")) << loose.output;

  // A package with loose scripts beside its packed ones runs the packed ones only.
  fs::create_directories(root / "authoring/AssetsPackage");
  fs::copy(game, root / "authoring/AssetsPackage", fs::copy_options::recursive);
  ASSERT_EQ(Shell(std::string(QUILL_PACK_EXE) + " build --assets " + Quoted(root / "authoring") +
                  " --out " + Quoted(root / "package") +
                  " --res-version 1.0.0 --app-version 1.0.0 --channel Default")
                .status,
            0);
  fs::copy(game / "Hall", root / "package/Hall", fs::copy_options::recursive);
  Save(root / "package/Hall/Lua/GameMain.lua.bytes", "print('LOOSE SCRIPT RAN')\n");
  Save(root / "package/Hall/Lua/Common/Main.lua.bytes", "print('LOOSE SCRIPT RAN')\n");
  const Ran packed = Shell(quill + " --packaged-root " + Quoted(root / "package") +
                           " --update-root http://127.0.0.1:1/ --network-dialog quit");
  EXPECT_TRUE(Has(packed, "packaged root:")) << packed.output;
  EXPECT_FALSE(Has(packed, "LOOSE SCRIPT RAN")) << packed.output;
  EXPECT_FALSE(Has(packed, "DEVELOPMENT ONLY")) << packed.output;
}

TEST(QuillDevCommandLine, HelpAndUsageErrors) {
  const Ran help = Shell(std::string(QUILL_EXE) + " dev --help");
  EXPECT_EQ(help.status, 0) << help.output;
  EXPECT_TRUE(Has(help, "Usage: quill dev")) << help.output;
  EXPECT_TRUE(Has(help, "never for players")) << help.output;
  const fs::path dir = testing::FreshDir("QuillDevUsage");
  struct Case {
    std::string arguments;
    std::string named;
  };
  const std::vector<Case> cases = {
      {"dev", "dir is required"},
      {"dev " + Quoted(dir / "missing"), "missing"},
      {"dev " + Quoted(dir), "is no authoring folder"},
      {"run --content " + Quoted(dir) + " --packaged-root " + Quoted(dir), "excludes"},
      {"run --content " + Quoted(dir) + " --strict", "excludes"},
      // Downloaded content in the persistent root would run instead of the folder.
      {"dev " + Quoted(fs::path(QUILL_DEMO_CONTENT) / "v1") + " --persistent-root " +
           Quoted(dir / "persistent"),
       "downloaded content"},
  };
  fs::create_directories(dir / "persistent/Hall_AB");
  for (const Case& c : cases) {
    const Ran ran = Shell(std::string(QUILL_EXE) + " " + c.arguments + " --cache " + Quoted(dir / "cache"));
    EXPECT_EQ(ran.status, 2) << c.arguments << "\n" << ran.output;
    EXPECT_TRUE(Has(ran, c.named)) << c.arguments << "\n" << ran.output;
  }
}

}  // namespace
}  // namespace quill
