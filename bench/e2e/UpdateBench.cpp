// Whole launches of `quill run` that update the lobby from a loopback update service, against
// curl fetching the same bundles, alternating in the same run; medians over the rounds, and the
// peak memory of every process.
//
//   wire      200 changed bundles (48.6 MB) straight from the server
//   latency   100 changed bundles of 20 KB through a proxy that adds 50 ms to every request
//   large     12 changed bundles of 8 MiB straight from the server, for the peak memory: at most
//             the baseline (the same launch on a fresh device from a service whose list names the
//             packaged version, so nothing is fetched) + 5 x the largest bundle + 20 MB
//
// Ours is the launch as a player starts it: `quill run` on the real clock at 60 frames a second,
// from process start to the game's main script (which quits at once), with every check the shell
// makes. The yardstick does what a launcher script would: one curl for the server list, one for the
// host manifest (the shell too learns which bundles to fetch only from them), then
// `curl --parallel --parallel-max 5` (with --parallel-immediate through the proxy) for the bundles
// into temporary files, each then flushed the way the shell stores a bundle: flushed to disk,
// renamed into place and its folder flushed, ten at a time, as the shell's writer threads do.
//
// Two comparisons, each of like with like: the whole launch against the whole script (the row's
// figure), and the download pass against the script's bundle part (from the parallel curl's start
// to the last file flushed). The pass is the time the shell logs on the real clock from the pass's
// start to the last file on disk ("download pass: ... stored in <s> s"), not by frames.
//
// With --timeline, one more launch of each row runs with the shell's detail lines and prints its
// timeline: the seconds and frame of every phase, and the step since the one before.
//
// The server is nginx on loopback when it is installed (scripts/setup.sh installs it), else
// `quill serve`; the proxy is part of this program (both in BenchService.h).
//
//   update_bench [--rounds N] [--timeline]
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchService.h"
#include "support/RunFolder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWireBundles = 200;
constexpr size_t kWireBundleBytes = 243 * 1000;
constexpr int kLatencyBundles = 100;
constexpr size_t kLatencyBundleBytes = 20 * 1000;
constexpr int kLargeBundles = 12;
constexpr size_t kLargeBundleBytes = size_t{8} << 20;
constexpr auto kAddedLatency = std::chrono::milliseconds(50);
constexpr int kFlushThreads = 10;

fs::path Root() { return bench::RunFolder(); }

int Shell(const std::string& command) { return std::system(command.c_str()); }
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Noise(std::mt19937_64& random, size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; i += 8) {
    const uint64_t word = random();
    for (size_t b = 0; b < 8 && i + b < size; ++b) bytes[i + b] = static_cast<char>(word >> (8 * b));
  }
  return bytes;
}

// --- content -----------------------------------------------------------------------------------

// The demo game at 1.0.0 in the package; at 1.0.1 on each service with `count` data bundles of
// `size` bytes more, and a main script that quits as soon as the game starts.
void PackService(const fs::path& authoring, const std::string& name, int count, size_t size) {
  const fs::path v2 = Root() / ("authoring-" + name);
  fs::remove_all(v2);
  fs::copy(authoring / "v2", v2, fs::copy_options::recursive);
  std::mt19937_64 random(static_cast<uint64_t>(count));
  for (int i = 0; i < count; ++i) {
    Write(v2 / "AssetsPackage/Hall" / ("D" + std::to_string(i)) / "data.bytes", Noise(random, size));
  }
  Shell(std::string(QUILL_PACK_EXE) + " build --assets " + Quoted(v2) + " --server-root " +
        Quoted(Root() / ("server-" + name)) + " --res-version 1.0.1 --app-version 1.0.0 --sign " +
        Quoted(Root() / "keys/bench.key") + " >/dev/null");
}

bool PrepareContent() {
  const fs::path root = Root();
  fs::create_directories(root / "keys");
  if (Shell(std::string(QUILL_PACK_EXE) + " keygen --out " + Quoted(root / "keys/bench") +
            " >/dev/null") != 0) {
    return false;
  }
  const fs::path authoring = root / "authoring";
  const fs::path demo = QUILL_DEMO_CONTENT;
  for (const char* version : {"v1", "v2"}) {
    fs::create_directories(authoring / version / "AssetsPackage");
    fs::copy(demo / "v1", authoring / version / "AssetsPackage", fs::copy_options::recursive);
  }
  fs::copy(demo / "v2", authoring / "v2/AssetsPackage",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  Write(authoring / "v2/AssetsPackage/Hall/Lua/GameMain.lua.bytes",
        "GameMain = {}\nfunction GameMain.Start() Application.Quit() end\n");
  Shell(std::string(QUILL_PACK_EXE) + " build --assets " + Quoted(authoring / "v1") + " --out " +
        Quoted(root / "package") +
        " --res-version 1.0.0 --app-version 1.0.0 --channel Default --sign " +
        Quoted(root / "keys/bench.key") + " >/dev/null");
  std::string key;
  std::ifstream(root / "keys/bench.pub") >> key;
  Write(root / "package/build_settings.json",
        "{\"update\": {\"manifestPublicKey\": \"" + key + "\"}}\n");
  PackService(authoring, "wire", kWireBundles, kWireBundleBytes);
  PackService(authoring, "latency", kLatencyBundles, kLatencyBundleBytes);
  PackService(authoring, "large", kLargeBundles, kLargeBundleBytes);
  // A service whose list names the packaged version: the launch that fetches nothing.
  Shell(std::string(QUILL_PACK_EXE) + " build --assets " + Quoted(authoring / "v1") + " --server-root " +
        Quoted(root / "server-current") + " --res-version 1.0.0 --app-version 1.0.0 --sign " +
        Quoted(root / "keys/bench.key") + " >/dev/null");
  if (!fs::exists(root / "server-current/version/version_android_1.0.0.json")) return false;
  for (const char* name : {"wire", "latency", "large"}) {
    if (!fs::exists(root / ("server-" + std::string(name)) / "Android/Hall/1.0.1/Hall_AB")) return false;
  }
  return true;
}

// --- processes ---------------------------------------------------------------------------------

using bench::Ran;
using bench::RunChild;

// --- the two sides -----------------------------------------------------------------------------

struct Mark {
  double seconds;
  int frame;
  std::string what;
};

struct Launch {
  Ran ran;
  double updateSeconds = -1;  // "Update use": from the frame the pass starts to the frame it ends
  double passSeconds = -1;    // the download pass on the real clock, as the shell logged it
  int bundles = 0;            // data bundles in place afterwards
  std::vector<Mark> timeline;  // with --timeline only
  // The main thread's work per frame to the game start, as the shell's timeline tells it (ms).
  double frameP50 = -1, frameP99 = -1, frameMax = -1;
  std::string longestFrame;   // "frame N, <phase>"
};

Launch RunQuill(const std::string& name, int port, bool timeline = false) {
  const fs::path persistent = Root() / ("persistent-" + name);
  fs::remove_all(persistent);
  const fs::path log = Root() / ("quill-" + name + ".log");
  Launch launch;
  std::vector<std::string> argv = {QUILL_EXE, "run", "--packaged-root", (Root() / "package").string(),
                                   "--persistent-root", persistent.string(), "--update-root",
                                   "http://127.0.0.1:" + std::to_string(port) + "/", "--frame-rate", "60",
                                   "--network-dialog", "quit", "--seconds", "120"};
  argv.push_back("--verbose");  // the timeline, with the main thread's frames
  launch.ran = RunChild(argv, log);
  std::ifstream in(log);
  const std::regex used(R"(Update use ([0-9.]+) s)");
  const std::regex frames(R"(p50 ([0-9.]+) ms, p99 ([0-9.]+) ms, max ([0-9.]+) ms \((frame [0-9]+, [^)]*)\))");
  const std::regex pass(R"(download pass: [0-9]+ files of Hall stored in ([0-9.]+) s)");
  const std::regex mark(R"(timeline ([0-9.]+) frame ([0-9]+) (.*)$)");
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (std::regex_search(line, match, used)) launch.updateSeconds = std::stod(match[1]);
    if (line.find("main-thread work per frame") != std::string::npos && std::regex_search(line, match, frames)) {
      launch.frameP50 = std::stod(match[1]);
      launch.frameP99 = std::stod(match[2]);
      launch.frameMax = std::stod(match[3]);
      launch.longestFrame = match[4];
    }
    if (std::regex_search(line, match, pass)) launch.passSeconds = std::stod(match[1]);
    if (timeline && std::regex_search(line, match, mark)) {
      launch.timeline.push_back({std::stod(match[1]), std::stoi(match[2]), match[3]});
    }
  }
  const fs::path hall = persistent / "Hall_AB/hall";
  if (fs::exists(hall)) {
    for (const auto& entry : fs::directory_iterator(hall)) {
      launch.bundles += entry.path().filename().string().starts_with("d");
    }
  }
  return launch;
}

// The shell's way of storing a file: flushed, renamed into place, its folder flushed.
bool Store(const fs::path& part) {
  const int fd = ::open(part.c_str(), O_RDONLY);
  if (fd < 0 || ::fsync(fd) != 0) return false;
  ::close(fd);
  fs::path target = part;
  target.replace_extension();
  if (::rename(part.c_str(), target.c_str()) != 0) return false;
  const int dir = ::open(part.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  const bool synced = dir >= 0 && ::fsync(dir) == 0;
  if (dir >= 0) ::close(dir);
  return synced;
}

bool StoreAll(const fs::path& folder, int count) {
  std::atomic<int> next{0};
  std::atomic<bool> ok{true};
  std::vector<std::thread> threads;
  for (int t = 0; t < kFlushThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = next++; i < count; i = next++) {
        if (!Store(folder / (std::to_string(i) + ".part"))) ok = false;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  return ok;
}

// One file with its own curl, as a script fetches what decides the rest.
bool FetchOne(const std::string& url, const fs::path& to, const fs::path& log) {
  return RunChild({"curl", "--silent", "--fail", "--output", to.string(), url}, log).status == 0;
}

struct Script {
  Ran ran;
  double bundleSeconds = 0;  // from the parallel curl's start to the last file flushed
};

Script RunCurl(const std::string& name, int port, int count, bool immediate) {
  const fs::path folder = Root() / ("curl-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
  const fs::path log = Root() / ("curl-" + name + ".log");
  const auto start = Clock::now();
  // The server list, then the host manifest, then the bundles they name.
  if (!FetchOne(base + "version/version_android_1.0.0.json", folder / "version.json", log) ||
      !FetchOne(base + "Android/Hall/1.0.1/Hall_AB", folder / "Hall_AB", log)) {
    return {};
  }
  const auto bundlesStart = Clock::now();
  const fs::path list = Root() / ("curl-" + name + ".txt");
  {
    std::ofstream urls(list);
    for (int i = 0; i < count; ++i) {
      urls << "url = \"http://127.0.0.1:" << port << "/Android/Hall/1.0.1/hall/d" << i
           << ".assetbundle\"\noutput = \"" << (folder / (std::to_string(i) + ".part")).string()
           << "\"\n";
    }
  }
  std::vector<std::string> argv = {"curl", "--silent", "--fail", "--parallel", "--parallel-max", "5"};
  if (immediate) argv.push_back("--parallel-immediate");
  argv.insert(argv.end(), {"--config", list.string()});
  Script script{RunChild(argv, log)};
  if (script.ran.status == 0 && !StoreAll(folder, count)) script.ran.status = 1;
  const auto end = Clock::now();
  script.ran.seconds = std::chrono::duration<double>(end - start).count();
  script.bundleSeconds = std::chrono::duration<double>(end - bundlesStart).count();
  return script;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Max(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// "median (min-max)" of `values`.
std::string Spread(const std::vector<double>& values, const char* format) {
  if (values.empty()) return "-";
  char text[128];
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  const std::string f = std::string(format) + " (" + format + "-" + format + ")";
  std::snprintf(text, sizeof text, f.c_str(), Median(values), *low, *high);
  return text;
}

std::vector<double> Ratios(const std::vector<double>& ours, const std::vector<double>& theirs) {
  std::vector<double> ratios;
  for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) ratios.push_back(ours[i] / theirs[i]);
  return ratios;
}

struct Row {
  Row(std::string rowName, int rowPort, int rowBundles, bool rowImmediate, bool rowMemory = false)
      : name(std::move(rowName)), port(rowPort), bundles(rowBundles), immediate(rowImmediate), memory(rowMemory) {}
  std::string name;
  int port;
  int bundles;
  bool immediate;  // curl with --parallel-immediate
  bool memory;     // the peak memory against its bound, with a baseline launch each round
  std::vector<double> launch, pass, curl, curlBundles, quillPeak, curlPeak, bound;
  std::vector<double> frameP50 = {}, frameP99 = {}, frameMax = {};
  std::string longestFrame = {};  // of the launch with the longest frame
};

void Print(const Row& row) {
  std::printf("%-8s launch %s s  curl+store %s s  launch/curl %s x   |  pass %s s  curl bundles+store %s s  "
              "pass/curl-bundles %s x   |  peak RSS quill %s MiB, curl %s MiB\n",
              row.name.c_str(), Spread(row.launch, "%.3f").c_str(), Spread(row.curl, "%.3f").c_str(),
              Spread(Ratios(row.launch, row.curl), "%.2f").c_str(), Spread(row.pass, "%.3f").c_str(),
              Spread(row.curlBundles, "%.3f").c_str(), Spread(Ratios(row.pass, row.curlBundles), "%.2f").c_str(),
              Spread(row.quillPeak, "%.1f").c_str(), Spread(row.curlPeak, "%.1f").c_str());
  if (row.memory) {
    const std::vector<double> share = Ratios(row.quillPeak, row.bound);
    std::printf("%-8s peak RSS %s MiB against baseline + 5 x largest bundle + 20 MB = %s MiB: peak/bound %s, %s\n",
                row.name.c_str(), Spread(row.quillPeak, "%.1f").c_str(), Spread(row.bound, "%.1f").c_str(),
                Spread(share, "%.2f").c_str(), Max(share) <= 1.0 ? "within it in every round" : "PAST IT");
  }
}

// The largest bundle file the row's service holds, in MiB.
double LargestBundleMib(const std::string& name) {
  uintmax_t largest = 0;
  for (const auto& entry : fs::directory_iterator(Root() / ("server-" + name) / "Android/Hall/1.0.1/hall")) {
    if (entry.is_regular_file()) largest = std::max(largest, entry.file_size());
  }
  return static_cast<double>(largest) / 1048576.0;
}

// The main thread's work per frame from the process start to the game start: each figure's range
// over the rounds.
void PrintFrames(const Row& row) {
  const auto range = [](const std::vector<double>& values) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f-%.2f", *std::min_element(values.begin(), values.end()),
                  *std::max_element(values.begin(), values.end()));
    return std::string(text);
  };
  if (row.frameMax.empty()) return;
  std::printf("%-8s main-thread frame to game start: p50 %s ms  p99 %s ms  max %s ms  (goal max 16.7 ms; "
              "longest: %s)\n",
              row.name.c_str(), range(row.frameP50).c_str(), range(row.frameP99).c_str(),
              range(row.frameMax).c_str(), row.longestFrame.c_str());
}

void PrintTimeline(const std::string& name, const Launch& launch) {
  std::printf("\n%s timeline (seconds since the process began, frame, step since the mark before):\n",
              name.c_str());
  double before = 0;
  for (const Mark& mark : launch.timeline) {
    std::printf("  %7.3f s  frame %3d  %+7.3f s  %s\n", mark.seconds, mark.frame, mark.seconds - before,
                mark.what.c_str());
    before = mark.seconds;
  }
  std::printf("  %7.3f s             process gone (from fork to exit, start and teardown included)\n",
              launch.ran.seconds);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  bool timeline = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    if (arg == "--timeline") timeline = true;
  }
  std::signal(SIGPIPE, SIG_IGN);
  if (!PrepareContent()) {
    std::cerr << "update_bench: the content could not be packed\n";
    return 1;
  }
  bench::Service service(Root(), {{"wire", Root() / "server-wire"},
                                  {"latency", Root() / "server-latency"},
                                  {"large", Root() / "server-large"},
                                  {"current", Root() / "server-current"}});
  bench::DelayProxy proxy(service.Port("latency"), kAddedLatency);
  std::printf("server: %s on loopback; %d rounds, interleaved; median (min-max) over the rounds\n",
              service.Kind().c_str(), rounds);
  std::vector<Row> rows = {{"wire", service.Port("wire"), kWireBundles, false},
                           {"latency", proxy.Port(), kLatencyBundles, true},
                           {"large", service.Port("large"), kLargeBundles, false, true}};
  for (int round = 0; round < rounds; ++round) {
    for (Row& row : rows) {
      const Launch launch = RunQuill(row.name, row.port);
      if (launch.ran.status != 0 || launch.bundles != row.bundles || launch.passSeconds < 0) {
        std::cerr << "update_bench: the " << row.name << " launch failed (exit " << launch.ran.status
                  << ", " << launch.bundles << " bundles); see " << (Root() / ("quill-" + row.name + ".log"))
                  << "\n";
        bench::KeepRunFolder();
        return 1;
      }
      if (row.memory) {
        // The same launch on a fresh device from a service with nothing new.
        const Launch baseline = RunQuill("current", service.Port("current"));
        if (baseline.ran.status != 0) {
          std::cerr << "update_bench: the launch with nothing to fetch failed (exit " << baseline.ran.status << ")\n";
          return 1;
        }
        row.bound.push_back(baseline.ran.peakMb + 5 * LargestBundleMib(row.name) + 20e6 / 1048576.0);
      }
      const Script curl = RunCurl(row.name, row.port, row.bundles, row.immediate);
      if (curl.ran.status != 0) {
        std::cerr << "update_bench: curl failed for " << row.name << "\n";
        return 1;
      }
      row.launch.push_back(launch.ran.seconds);
      row.pass.push_back(launch.passSeconds);
      row.quillPeak.push_back(launch.ran.peakMb);
      if (launch.frameMax >= 0) {
        if (row.frameMax.empty() || launch.frameMax > *std::max_element(row.frameMax.begin(), row.frameMax.end())) {
          row.longestFrame = launch.longestFrame;
        }
        row.frameP50.push_back(launch.frameP50);
        row.frameP99.push_back(launch.frameP99);
        row.frameMax.push_back(launch.frameMax);
      }
      row.curl.push_back(curl.ran.seconds);
      row.curlBundles.push_back(curl.bundleSeconds);
      row.curlPeak.push_back(curl.ran.peakMb);
    }
  }
  for (const Row& row : rows) Print(row);
  for (const Row& row : rows) PrintFrames(row);
  if (timeline) {
    for (const Row& row : rows) PrintTimeline(row.name, RunQuill(row.name, row.port, true));
  }
  return 0;
}
