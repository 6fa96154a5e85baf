// One frame of the demo's UI drawn off-screen at 1280x720, as `quill run --screenshot` and the
// window draw it: the draw list collected from the scene, then drawn into the frame.
//   DemoFrame          the demo's screens (its prefabs from content/demo, textures from its files)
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
#include "platform/ui/UiSurface.h"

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

// The start scene with every prefab of the demo instantiated into it, as the launch lays them out.
void BuildDemoScene(Scene& scene) {
  SceneObject* uiRoot = scene.CreateObject("UIRoot");
  uiRoot->AddComponent<LayoutRect>()->SetSizeDelta({1366, 1024});
  uiRoot->AddComponent<UiSurface>();
  InstantiateOptions options;
  options.resolver = DemoAsset;
  for (const auto& entry : fs::recursive_directory_iterator(QUILL_DEMO_CONTENT)) {
    if (entry.path().extension() != ".prefab") continue;
    const auto tree = nlohmann::json::parse(ReadFile(entry.path()), nullptr, false);
    const bool hasSurface = tree.dump().find("\"UiSurface\"") != std::string::npos;
    options.parent = hasSurface ? nullptr : uiRoot;
    (void)Instantiate(scene, tree, options);
  }
}

void DemoFrame(benchmark::State& state) {
  Engine engine;
  SetScreen(kScreen);
  BuildDemoScene(engine.GetScene());
  engine.RunFrame();
  render::FrameRenderer renderer;
  size_t items = 0;
  for (auto _ : state) {
    const auto list = render::CollectDrawList(engine.GetScene(), kScreen);
    items = list.size();
    if (!renderer.Draw(list, kScreen, render::kBackground)) state.SkipWithError(renderer.Error().c_str());
  }
  state.counters["draw_items"] = static_cast<double>(items);
}
BENCHMARK(DemoFrame)->Unit(benchmark::kMillisecond);

void FrameCopyYardstick(benchmark::State& state) {
  SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, kScreen.width, kScreen.height, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, kScreen.width, kScreen.height, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(picture, nullptr, SDL_MapRGBA(picture->format, 40, 60, 90, 255));
  SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_BLEND);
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
