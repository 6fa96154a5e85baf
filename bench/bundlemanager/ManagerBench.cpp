// The bundle manager at scale.
//   CompareTo<Order>/N             what the update check does with the host manifest of N bundles
//                                  (half changed) from the bytes of its manifest bundle as they
//                                  arrived: the trust check (signature, decode), the load into a
//                                  Manifest and the download list against the local manifest held
//                                  since set-up; the host listing the bundles in the same order,
//                                  with one new bundle first, reversed or shuffled
//   LoadAssetsFromPersistentRoot   1,000 assets in 100 bundles, each bundle depending on the next
//                                  ten, loaded from the persistent root: set-up of the module and
//                                  every asset load until all are done
//   IdleFrame/N                    one frame of the per-frame processing with N cached bundles
//                                  and nothing pending
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "assetbundles/AssetBundleManager.h"
#include "assetbundles/ContentTrust.h"
#include "pack/PackBuild.h"
#include "pack/SigningKey.h"
#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/bundle/Digest.h"
#include "platform/bundle/ManifestWriter.h"
#include "support/RunFolder.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

// How the host lists its bundles against the local manifest.
enum class HostOrder { Same, OneNewFirst, Reversed, Shuffled };

// The entries of a manifest of `count` bundles named hall/bundle<i>.assetbundle; every
// `changedEvery`-th one has other content (0: none). The host orders follow the local one as
// `order` says.
std::vector<platform::ManifestEntry> MakeEntries(int count, int changedEvery, HostOrder order) {
  std::vector<platform::ManifestEntry> entries;
  entries.reserve(static_cast<size_t>(count) + 1);
  auto add = [&](const std::string& name, bool changed) {
    auto& e = entries.emplace_back();
    e.name = name;
    const std::string content = e.name + (changed ? "v2" : "v1");
    e.sha256 = platform::Sha256(
        std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
    e.hash = platform::BundleHash::FromSha256(e.sha256);
    e.size = content.size();
  };
  if (order == HostOrder::OneNewFirst) add("hall/new.assetbundle", true);
  for (int i = 0; i < count; ++i) {
    add("hall/bundle" + std::to_string(i) + ".assetbundle", changedEvery > 0 && i % changedEvery == 0);
  }
  if (order == HostOrder::Reversed) std::reverse(entries.begin(), entries.end());
  if (order == HostOrder::Shuffled) std::shuffle(entries.begin(), entries.end(), std::mt19937(7));
  return entries;
}

const pack::SigningKey& BenchKey() {
  static const pack::SigningKey key = std::move(*pack::SigningKey::Generate());
  return key;
}

// The manifest bundle's file for `entries`, signed as quill-pack signs it.
std::vector<uint8_t> ManifestBundleFile(const std::vector<platform::ManifestEntry>& entries) {
  const auto body = platform::EncodeManifestBody("Hall", entries, {"1.0.1", "1.0.0"});
  platform::BundleWriter writer;
  writer.Add(Manifest::assetName, platform::AssetType::Manifest,
             platform::EncodeManifestStored(body, BenchKey().Sign(body)));
  return std::move(*writer.Finish());
}

// The local manifest, loaded as the bundle manager's set-up loads it.
Manifest LocalManifest(int count) {
  auto bundle = platform::Bundle::Decode(ManifestBundleFile(MakeEntries(count, 0, HostOrder::Same)));
  Manifest manifest("Hall");
  manifest.LoadFromAssetbundle(bundle->get());
  return manifest;
}

// The host manifest of N bundles, half of them changed, in the order the benchmark's name says,
// from its bytes to the download list. The goal is 50 ms or less at 100k bundles and 0.5 s at 1M,
// and a time linear in N: ns_per_bundle stays flat from 10k to 1M.
template <HostOrder order>
void CompareTo(benchmark::State& state) {
  platform::LogStream::Instance().SetConsoleOutput(false);
  const int count = static_cast<int>(state.range(0));
  const Manifest local = LocalManifest(count);
  const std::vector<uint8_t> arrived = ManifestBundleFile(MakeEntries(count, 2, order));
  const ContentTrust trust(platform::BuildSettings(
      nlohmann::json{{"update", {{"manifestPublicKey", BenchKey().PublicKeyHex()}}}}));
  const ContentTrust::HostManifestWanted wanted{"Hall", "1.0.1", "1.0.0", "1.0.0"};
  size_t listed = 0;
  for (auto _ : state) {
    Manifest host("Hall");
    host.manifest = trust.OpenHostManifest(arrived, wanted);
    if (!host.manifest) state.SkipWithError("the host manifest was refused");
    listed = local.CompareTo(&host).size();
  }
  state.counters["listed"] = static_cast<double>(listed);
  state.counters["manifest_MB"] = static_cast<double>(arrived.size()) / 1e6;
  state.counters["ns_per_bundle"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                      benchmark::Counter::kInvert);
  state.SetComplexityN(count);
}
void CompareToSameOrder(benchmark::State& state) { CompareTo<HostOrder::Same>(state); }
void CompareToOneNewFirst(benchmark::State& state) { CompareTo<HostOrder::OneNewFirst>(state); }
void CompareToReversed(benchmark::State& state) { CompareTo<HostOrder::Reversed>(state); }
void CompareToShuffled(benchmark::State& state) { CompareTo<HostOrder::Shuffled>(state); }
#define QUILL_COMPARE_BENCHMARK(name)                                                   \
  BENCHMARK(name)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond) \
      ->UseRealTime()->Complexity(benchmark::oN)
QUILL_COMPARE_BENCHMARK(CompareToSameOrder);
QUILL_COMPARE_BENCHMARK(CompareToOneNewFirst);
QUILL_COMPARE_BENCHMARK(CompareToReversed);
QUILL_COMPARE_BENCHMARK(CompareToShuffled);

fs::path Scratch(const std::string& name) {
  fs::path root = bench::RunFolder() / name;
  fs::remove_all(root);
  return root;
}

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Packs Hall with `bundles` folders of `assetsEach` files; folder i's prefab names one file of each
// of the next `dependencies` folders, so bundle i depends on them. Returns the persistent root.
fs::path PackToPersistentRoot(const std::string& name, int bundles, int assetsEach,
                              int dependencies) {
  const fs::path root = Scratch(name);
  const fs::path hall = root / "Assets/AssetsPackage/Hall";
  for (int b = 0; b < bundles; ++b) {
    const fs::path folder = hall / ("F" + std::to_string(b));
    for (int a = 0; a < assetsEach; ++a) {
      Write(folder / ("a" + std::to_string(a) + ".txt"), std::string(512, static_cast<char>('a' + a % 26)));
    }
    if (dependencies > 0) {
      std::string refs;
      for (int d = 1; d <= dependencies && b + d < bundles; ++d) {
        refs += std::string(refs.empty() ? "" : ",") + "\"Hall/F" + std::to_string(b + d) + "/a0.txt\"";
      }
      Write(folder / "links.prefab", "{\"name\":\"L\",\"refs\":[" + refs + "]}");
    }
  }
  pack::BuildOptions options;
  options.assetsRoot = root / "Assets";
  options.modules = {"Hall"};
  options.packageRoot = root / "persistent";
  options.resVersion = "1.0.0";
  options.appVersion = "1.0.0";
  options.compression = platform::Compression::None;
  if (!pack::RunBuild(options)) throw std::runtime_error("pack failed");
  return root / "persistent";
}

template <class Done>
void RunUntil(platform::Engine& engine, Done done) {
  while (!done()) {
    engine.RunFrame();
    std::this_thread::yield();
  }
}

void RunRoutine(platform::Engine& engine, AssetBundleManager& manager, platform::Routine routine) {
  auto handle = manager.StartRoutine(std::move(routine));
  RunUntil(engine, [&] { return handle.IsDone(); });
}

void LoadAssetsFromPersistentRoot(benchmark::State& state) {
  platform::LogStream::Instance().SetConsoleOutput(false);
  platform::Paths paths;
  paths.persistentRoot = PackToPersistentRoot("load", 100, 10, 10);
  paths.packagedRoot = paths.persistentRoot.parent_path() / "empty-package";
  for (auto _ : state) {
    platform::Engine engine(nullptr, paths);
    AssetBundleManager& manager = AssetBundleManager::Instance();
    RunRoutine(engine, manager, manager.Initialize());
    std::vector<BaseAssetAsyncLoader*> loaders;
    for (int b = 0; b < 100; ++b) {
      for (int a = 0; a < 10; ++a) {
        loaders.push_back(manager.LoadAssetAsync("Hall/F" + std::to_string(b) + "/a" +
                                                 std::to_string(a) + ".txt"));
      }
    }
    RunUntil(engine, [&] {
      for (auto* l : loaders) {
        if (!l->IsDone()) return false;
      }
      return true;
    });
    for (auto* l : loaders) {
      if (l->asset == nullptr) state.SkipWithError("an asset did not load");
      l->Dispose();
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(LoadAssetsFromPersistentRoot)->Unit(benchmark::kMillisecond)->UseRealTime();

void IdleFrame(benchmark::State& state) {
  platform::LogStream::Instance().SetConsoleOutput(false);
  const int bundles = static_cast<int>(state.range(0));
  platform::Paths paths;
  paths.persistentRoot = PackToPersistentRoot("idle" + std::to_string(bundles), bundles, 1, 0);
  paths.packagedRoot = paths.persistentRoot.parent_path() / "empty-package";
  platform::Engine engine(nullptr, paths);
  AssetBundleManager& manager = AssetBundleManager::Instance();
  RunRoutine(engine, manager, manager.Initialize());
  for (int b = 0; b < bundles; ++b) {
    auto* loader = manager.LoadAssetBundleAsync("hall/f" + std::to_string(b) + ".assetbundle");
    RunUntil(engine, [&] { return manager.QueuedRequestCount() < 50; });
    (void)loader;
  }
  RunUntil(engine, [&] { return !manager.IsProsessRunning(); });
  for (auto _ : state) engine.RunFrame();
  state.counters["cached_bundles"] = static_cast<double>(bundles);
}
BENCHMARK(IdleFrame)->Arg(100)->Arg(10000)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace quill
