// One frame of the demo's lobby drawn off-screen at 1280x720, as `quill run --screenshot` and the
// window draw it: the draw list collected from the scene, then drawn into the frame.
//   LobbyFrame         the lobby as the game shows it: its prefab from content/demo under the
//                      launch's screen root, the table view of 1,000 rooms filled as the game fills
//                      it, with the launch screen beneath
//   FrameCopyYardstick the least any renderer of a full frame does: clear the frame and copy one
//                      prepared 1280x720 picture over it
// Run with --benchmark_repetitions=9 for the median (see bench/README.md).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/bundle/Prefab.h"
#include "platform/bundle/Texture.h"
#include "platform/prefab/Instantiate.h"
#include "platform/render/DrawList.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/Views.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/TextWidget.h"
#include "platform/ui/UiSurface.h"
#include "ui/TableView.h"
#include "ui/UiComponentTypes.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;
constexpr ScreenSize kScreen{1280, 720};

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pictures named by package path ("Hall/Textures/banner.png") from the demo's authoring folder.
std::shared_ptr<Asset> DemoAsset(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFile(fs::path(QUILL_DEMO_CONTENT) / path);
  auto image = DecodeImage(bytes);
  if (!image) return nullptr;
  return std::make_shared<TextureAsset>(path, std::move(*image));
}

nlohmann::json Prefab(const std::string& path) {
  return nlohmann::json::parse(ReadFile(fs::path(QUILL_DEMO_CONTENT) / path), nullptr, false);
}

// The start scene as `quill run` builds it, the launch screen in its layer and the lobby over it,
// its table view filled with 1,000 rooms as the game's script fills it.
void BuildLobby(Scene& scene) {
  EnsureUiComponentTypes();
  SceneObject* uiRoot = scene.CreateObject("UIRoot");
  uiRoot->AddComponent<LayoutRect>()->SetSizeDelta({1366, 1024});
  uiRoot->AddComponent<UiSurface>();
  auto* fit = uiRoot->AddComponent<ScreenFit>();
  fit->SetReferenceResolution({1366, 1024});
  fit->SetMatch(0.5);
  InstantiateOptions options;
  options.resolver = DemoAsset;
  options.parent = uiRoot;
  (void)Instantiate(scene, Prefab("Hall/UI/Launch/Prefabs/UILaunch.prefab"), options);
  auto lobby = Instantiate(scene, Prefab("Hall/UI/Lobby/Prefabs/UILobby.prefab"), options);
  if (!lobby) return;
  auto* table = lobby.root->FindChild("List")->GetComponent<TableView>();
  table->InitTableView(lobby.root->FindChild("Row"), 1000, [](SceneObject* row, int index) {
    row->GetComponent<TextWidget>()->SetText("Room " + std::to_string(10000 + index + 1).substr(1));
  });
}

void LobbyFrame(benchmark::State& state) {
  Engine engine;
  SetScreen(kScreen);
  BuildLobby(engine.GetScene());
  engine.RunFrames(3);
  render::FrameRenderer renderer;
  size_t items = 0;
  for (auto _ : state) {
    const auto list = render::CollectDrawList(engine.GetScene(), kScreen);
    items = list.size();
    if (!renderer.Draw(list, kScreen, render::kBackground)) state.SkipWithError(renderer.Error().c_str());
  }
  state.counters["draw_items"] = static_cast<double>(items);
}
BENCHMARK(LobbyFrame)->Unit(benchmark::kMillisecond);

void FrameCopyYardstick(benchmark::State& state) {
  SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, kScreen.width, kScreen.height, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, kScreen.width, kScreen.height, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(picture, nullptr, SDL_MapRGBA(picture->format, 40, 60, 90, 255));
  SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
  for (auto _ : state) {
    SDL_FillRect(frame, nullptr, 0);
    SDL_BlitSurface(picture, nullptr, frame, nullptr);
    benchmark::DoNotOptimize(frame->pixels);
  }
  SDL_FreeSurface(picture);
  SDL_FreeSurface(frame);
}
BENCHMARK(FrameCopyYardstick)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill::platform
