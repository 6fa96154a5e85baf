// The launch's content check of Hall on a device holding 160 MiB of it (20 bundles of 8 MiB packed
// by quill-pack into the persistent root), against reading the same files once.
//
//   content_check_bench [--rounds N] [--bundles N] [--mib-each N]
//
// Each round runs, alternately, the check as the launch runs it (ContentRepair on a writer of as
// many threads as the launch gives it, the main thread running frames while it waits) and the
// anchor: the same files read once, each file on one of as many threads, through a buffer of the
// same size, hashing nothing. The files are read once before the rounds, so both find them in the
// page cache as a launch after an earlier run does. For each it prints the time, the rate, the
// peak memory above what the process held before (VmHWM, reset before each run) and what stays
// resident after it; then the median and range over the rounds. Everything is written under the
// run's own folder (bench::RunFolder).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "assetbundles/AssetBundleManager.h"
#include "foundation/BackgroundWriter.h"
#include "foundation/FilePieces.h"
#include "pack/PackBuild.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "startup/ContentRepair.h"
#include "support/RunFolder.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  int rounds = 5;
  int bundles = 20;
  int mibEach = 8;
};

// A value of /proc/self/status in KiB ("VmRSS", "VmHWM").
long StatusKiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  }
  return -1;
}

// Starts the peak resident size over from the current one.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Run {
  double ms = 0;
  double peakMiB = 0;  // above the size before the run
  double keptMiB = 0;  // still resident after it
};

template <class Work>
Run Measure(uint64_t bytes, Work work, double* gbPerSecond) {
  const long before = StatusKiB("VmRSS");
  ResetPeak();
  const auto start = Clock::now();
  work();
  Run run;
  run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  run.peakMiB = static_cast<double>(StatusKiB("VmHWM") - before) / 1024;
  run.keptMiB = static_cast<double>(StatusKiB("VmRSS") - before) / 1024;
  *gbPerSecond = static_cast<double>(bytes) / (run.ms / 1000) / 1e9;
  return run;
}

// Hall with `bundles` folders holding one incompressible asset of `mibEach` MiB each, packed
// uncompressed into `root`/persistent as a finished update leaves it.
fs::path PackDevice(const fs::path& root, const Options& options) {
  std::mt19937_64 random(7);
  for (int b = 0; b < options.bundles; ++b) {
    const fs::path folder = root / "Assets/AssetsPackage/Hall" / ("F" + std::to_string(b));
    fs::create_directories(folder);
    std::string bytes(static_cast<size_t>(options.mibEach) << 20, '\0');
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      const uint64_t word = random();
      std::memcpy(bytes.data() + i, &word, 8);
    }
    std::ofstream(folder / "data.bytes", std::ios::binary) << bytes;
  }
  pack::BuildOptions build;
  build.assetsRoot = root / "Assets";
  build.modules = {"Hall"};
  build.packageRoot = root / "persistent";
  build.resVersion = "1.0.0";
  build.appVersion = "1.0.0";
  build.compression = platform::Compression::None;
  if (!pack::RunBuild(build)) throw std::runtime_error("quill-pack failed");
  fs::remove_all(root / "Assets");
  return root / "persistent";
}

std::vector<fs::path> BundleFiles(const fs::path& persistent, uint64_t* bytes) {
  std::vector<fs::path> files;
  *bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(persistent / "Hall_AB")) {
    if (entry.is_regular_file() && entry.path().extension() == ".assetbundle") {
      files.push_back(entry.path());
      *bytes += entry.file_size();
    }
  }
  return files;
}

// The anchor: every file read once, the files shared out over `threads` threads.
void ReadOnce(const std::vector<fs::path>& files, unsigned threads) {
  std::atomic<size_t> next{0};
  std::vector<std::thread> readers;
  for (unsigned t = 0; t < threads; ++t) {
    readers.emplace_back([&] {
      PieceBuffer buffer;
      for (size_t i = next++; i < files.size(); i = next++) {
        FilePieces file(files[i].string(), buffer);
        while (!file.Next().empty()) {
        }
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
}

// The check as the launch runs it: ContentRepair on its own writer, frames running until it ends.
void LaunchCheck(platform::Engine& engine, unsigned threads, bool* sound) {
  BackgroundWriter checker(threads);
  ContentRepair repair("Hall");
  auto handle = AssetBundleManager::Instance().StartRoutine(repair.Check(checker));
  while (!handle.IsDone()) {
    engine.RunFrame();
    std::this_thread::yield();
  }
  *sound = !repair.SetAside() && repair.Damaged().empty();
}

struct Series {
  std::vector<double> ms, rate, peak, kept;
  void Add(const Run& run, double gbPerSecond) {
    ms.push_back(run.ms);
    rate.push_back(gbPerSecond);
    peak.push_back(run.peakMiB);
    kept.push_back(run.keptMiB);
  }
};

std::string Range(std::vector<double> values, const char* format) {
  std::sort(values.begin(), values.end());
  char text[96];
  std::snprintf(text, sizeof text, format, values[values.size() / 2], values.front(), values.back());
  return text;
}

void PrintSeries(const char* name, const Series& s) {
  std::printf("%-22s %s  %s  peak %s  kept %s\n", name, Range(s.ms, "%6.1f ms (%.1f-%.1f)").c_str(),
              Range(s.rate, "%5.2f GB/s (%.2f-%.2f)").c_str(), Range(s.peak, "%5.1f MiB (%.1f-%.1f)").c_str(),
              Range(s.kept, "%5.1f MiB (%.1f-%.1f)").c_str());
}

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (flag == "--rounds") options.rounds = std::max(value, 1);
    if (flag == "--bundles") options.bundles = std::max(value, 1);
    if (flag == "--mib-each") options.mibEach = std::max(value, 1);
  }
  return options;
}

int Main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  platform::LogStream::Instance().SetConsoleOutput(false);
  const fs::path root = bench::RunFolder();
  platform::Paths paths;
  paths.persistentRoot = PackDevice(root, options);
  paths.packagedRoot = root / "empty-package";
  uint64_t bytes = 0;
  const std::vector<fs::path> files = BundleFiles(paths.persistentRoot, &bytes);
  // As many threads as the launch gives its checker.
  const unsigned threads = std::max(2u, std::min(4u, std::thread::hardware_concurrency()));
  std::printf("launch content check: %zu bundles, %.1f MiB on the device, %u threads\n", files.size(),
              static_cast<double>(bytes) / (1 << 20), threads);

  platform::Engine engine(nullptr, paths);
  ReadOnce(files, threads);  // into the page cache
  Series check, anchor;
  for (int round = 0; round < options.rounds; ++round) {
    double rate = 0;
    bool sound = false;
    const Run checked = Measure(bytes, [&] { LaunchCheck(engine, threads, &sound); }, &rate);
    check.Add(checked, rate);
    if (!sound) throw std::runtime_error("the check found sound content damaged");
    const Run read = Measure(bytes, [&] { ReadOnce(files, threads); }, &rate);
    anchor.Add(read, rate);
  }
  PrintSeries("check (ContentRepair)", check);
  PrintSeries("anchor (read once)", anchor);
  std::vector<double> ratio;
  for (size_t i = 0; i < check.ms.size(); ++i) ratio.push_back(check.ms[i] / anchor.ms[i]);
  std::printf("check / read once: %s over %d rounds\n", Range(ratio, "%.2fx (%.2f-%.2f)").c_str(), options.rounds);
  return 0;
}

}  // namespace
}  // namespace quill

int main(int argc, char** argv) {
  try {
    return quill::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "content_check_bench: %s\n", e.what());
    return 1;
  }
}
