// A whole resource update: 200 changed bundles (50 MB) fetched from `quill serve` on loopback by
// the update checker on the virtual clock, against `curl --parallel --parallel-max 5` fetching the
// same files in the same run; and the peak memory of the update.
//   Update/real_time   the resource update routine, from the host manifest to the switch-over;
//                      every bundle is checked and flushed to disk before it counts
//   Curl/0/real_time   curl fetching the 200 bundle files to /dev/null
//   Curl/1/real_time   curl fetching them into files, then `sync` of each file
// Counters: peak_rss_growth_mb (resident set peak during the update, over the baseline before it)
// and the budget it should stay under: 5 x the largest bundle + 20 MB.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "assetbundles/AssetBundleManager.h"
#include "channel/ChannelManager.h"
#include "luahost/LuaManager.h"
#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "startup/AssetbundleUpdater.h"
#include "startup/URLSetting.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
constexpr int kBundles = 200;
constexpr size_t kBundleBytes = 250 * 1024;

fs::path Root() { return fs::temp_directory_path() / "quill-bench" / "update"; }

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Noise(std::mt19937_64& random, size_t size) {
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(random());
  return bytes;
}

// 1.0.0 in the package, 1.0.1 with every bundle changed on the server; packed by the quill-pack
// executable so that packing does not count in this process's memory.
void PrepareContent() {
  const fs::path root = Root();
  if (fs::exists(root / "server/Android/Hall/1.0.1/Hall_AB")) return;
  fs::remove_all(root);
  std::mt19937_64 random(7);
  for (const char* version : {"v1", "v2"}) {
    const fs::path hall = root / version / "AssetsPackage/Hall";
    Write(hall / "Lua/Common/Main.lua.bytes", std::string("contentVersion = '") + version + "'\n");
    for (int i = 0; i < kBundles; ++i) {
      Write(hall / ("D" + std::to_string(i)) / "data.bytes", Noise(random, kBundleBytes));
    }
  }
  const std::string pack = QUILL_PACK_EXE;
  const std::string common = " --app-version 1.0.0 --compress none >/dev/null";
  std::system((pack + " build --assets " + (root / "v1").string() + " --out " +
               (root / "package").string() + " --res-version 1.0.0" + common).c_str());
  std::system((pack + " build --assets " + (root / "v2").string() + " --server-root " +
               (root / "server").string() + " --res-version 1.0.1" + common).c_str());
}

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// `quill serve` over the server folder, as a child process on a free loopback port.
struct Service {
  Service() {
    const fs::path portFile = Root() / "port";
    fs::remove(portFile);
    pid = ::fork();
    if (pid == 0) {
      ::execl(QUILL_EXE, QUILL_EXE, "serve", (Root() / "server").c_str(), "--port-file",
              portFile.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 200 && port == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::ifstream(portFile) >> port;
    }
  }
  ~Service() {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
  pid_t pid = -1;
  int port = 0;
};

void Update(benchmark::State& state) {
  platform::LogStream::Instance().SetConsoleOutput(false);
  PrepareContent();
  Service service;
  platform::BuildSettings::Install(
      platform::BuildSettings(nlohmann::json{{"update", {{"acceptUnsignedManifests", true}}}}));
  long peakGrowthKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(Root() / "persistent");
    platform::Paths paths;
    paths.packagedRoot = Root() / "package";
    paths.persistentRoot = Root() / "persistent";
    auto engine = std::make_unique<platform::Engine>(nullptr, paths);
    URLSetting::ConfigureStartUpUrl("", service.Url());
    URLSetting::SERVER_RESOURCE_URL = service.Url() + "Android/";
    GameChannel::ChannelManager::Instance().Init("Default");
    AssetBundleManager& manager = AssetBundleManager::Instance();
    auto init = manager.StartRoutine(manager.Initialize());
    while (!init.IsDone()) engine->RunFrame();
    LuaManager::Instance().Startup();
    auto* updater = engine->GetScene().CreateObject("UILaunch")->AddComponent<AssetbundleUpdater>();
    engine->RunFrame();
    updater->clientResVersionOld = updater->clientResVersion = "1.0.0";
    updater->serverResVersion = "1.0.1";
    const long baseline = PeakRssKb();
    state.ResumeTiming();

    auto update = updater->StartRoutine(updater->CheckGameUpdate(false));
    while (!update.IsDone()) {
      engine->RunFrame();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

    state.PauseTiming();
    peakGrowthKb = std::max(peakGrowthKb, PeakRssKb() - baseline);
    if (updater->finishedDownloadCount != kBundles + 1) state.SkipWithError("not every bundle came");
    engine.reset();
    state.ResumeTiming();
  }
  state.counters["peak_rss_growth_mb"] = static_cast<double>(peakGrowthKb) / 1024.0;
  state.counters["budget_mb"] = 5.0 * static_cast<double>(kBundleBytes) / (1024.0 * 1024.0) + 20.0;
}
BENCHMARK(Update)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// curl fetching the same 200 files, five at a time: to /dev/null (arg 0), or into files of a
// folder, each then flushed to disk by `sync FILE...` (arg 1): the durability the update gives
// its bundles.
void Curl(benchmark::State& state) {
  PrepareContent();
  Service service;
  const bool toDisk = state.range(0) == 1;
  const fs::path folder = Root() / "curl-out";
  const fs::path list = Root() / "curl-urls.txt";
  {
    std::ofstream urls(list);
    for (int i = 0; i < kBundles; ++i) {
      urls << "url = \"" << service.Url() << "Android/Hall/1.0.1/hall/d" << i << ".assetbundle\"\n"
           << "output = \"" << (toDisk ? (folder / std::to_string(i)).string() : "/dev/null")
           << "\"\n";
    }
  }
  std::string command =
      "curl --silent --no-progress-meter --fail --parallel --parallel-max 5 --config " + list.string();
  if (toDisk) command += " && sync " + folder.string() + "/*";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    fs::create_directories(folder);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  }
}
BENCHMARK(Curl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace quill
