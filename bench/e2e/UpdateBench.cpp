// Whole launches of `quill run` that update the lobby from a loopback update service, against
// curl fetching the same bundles, alternating in the same run; medians over the rounds, and the
// peak memory of every process.
//
//   wire      200 changed bundles (48.6 MB) straight from the server
//   latency   100 changed bundles of 20 KB through a proxy that adds 50 ms to every request
//
// Ours is the launch as a player starts it: `quill run` on the real clock at 60 frames a second,
// from process start to the game's main script (which quits at once), with every check the shell
// makes; the download pass alone is the time the shell logs for it ("Update use"). The yardstick
// does what a launcher script would: one curl for the server list, one for the host manifest (the
// shell too learns which bundles to fetch only from them), then `curl --parallel --parallel-max 5`
// (with --parallel-immediate through the proxy) for the bundles into temporary files, each then
// flushed the way the shell stores a bundle: flushed to disk, renamed into place and its folder
// flushed, ten at a time, as the shell's writer threads do.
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
  for (const char* name : {"wire", "latency"}) {
    if (!fs::exists(root / ("server-" + std::string(name)) / "Android/Hall/1.0.1/Hall_AB")) return false;
  }
  return true;
}

// --- processes ---------------------------------------------------------------------------------

struct Ran {
  int status = -1;
  double seconds = 0;
  double peakMb = 0;
};

// Runs `argv` with its output in `log`, timing it from fork to exit.
Ran RunChild(const std::vector<std::string>& argv, const fs::path& log) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, STDIN_FILENO);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  Ran ran;
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  ran.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ran.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return ran;
}

// --- the two sides -----------------------------------------------------------------------------

struct Mark {
  double seconds;
  int frame;
  std::string what;
};

struct Launch {
  Ran ran;
  double updateSeconds = -1;  // the download pass, as the shell logged it
  int bundles = 0;            // data bundles in place afterwards
  std::vector<Mark> timeline;  // with --timeline only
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
  if (timeline) argv.push_back("--verbose");
  launch.ran = RunChild(argv, log);
  std::ifstream in(log);
  const std::regex used(R"(Update use ([0-9.]+) s)");
  const std::regex mark(R"(timeline ([0-9.]+) frame ([0-9]+) (.*)$)");
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (std::regex_search(line, match, used)) launch.updateSeconds = std::stod(match[1]);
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

Ran RunCurl(const std::string& name, int port, int count, bool immediate) {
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
  Ran ran = RunChild(argv, log);
  if (ran.status == 0 && !StoreAll(folder, count)) ran.status = 1;
  ran.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return ran;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Row {
  std::string name;
  int port;
  int bundles;
  bool immediate;
  std::vector<double> launch, update, curl, quillPeak, curlPeak;
};

void Print(const Row& row) {
  const double curl = Median(row.curl);
  std::printf("%-8s launch %7.3f s  download pass %7.3f s  curl+store %7.3f s  "
              "launch/curl %.2fx  pass/curl %.2fx  peak RSS quill %.1f MB (max %.1f), curl %.1f MB\n",
              row.name.c_str(), Median(row.launch), Median(row.update), curl,
              Median(row.launch) / curl, Median(row.update) / curl, Median(row.quillPeak),
              *std::max_element(row.quillPeak.begin(), row.quillPeak.end()), Median(row.curlPeak));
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
  bench::Service service(Root(), {{"wire", Root() / "server-wire"}, {"latency", Root() / "server-latency"}});
  bench::DelayProxy proxy(service.Port("latency"), kAddedLatency);
  std::printf("server: %s on loopback; %d rounds, medians\n", service.Kind().c_str(), rounds);
  std::vector<Row> rows = {{"wire", service.Port("wire"), kWireBundles, false, {}, {}, {}, {}, {}},
                           {"latency", proxy.Port(), kLatencyBundles, true, {}, {}, {}, {}, {}}};
  for (int round = 0; round < rounds; ++round) {
    for (Row& row : rows) {
      const Launch launch = RunQuill(row.name, row.port);
      if (launch.ran.status != 0 || launch.bundles != row.bundles || launch.updateSeconds < 0) {
        std::cerr << "update_bench: the " << row.name << " launch failed (exit " << launch.ran.status
                  << ", " << launch.bundles << " bundles); see " << (Root() / ("quill-" + row.name + ".log"))
                  << "\n";
        bench::KeepRunFolder();
        return 1;
      }
      const Ran curl = RunCurl(row.name, row.port, row.bundles, row.immediate);
      if (curl.status != 0) {
        std::cerr << "update_bench: curl failed for " << row.name << "\n";
        return 1;
      }
      row.launch.push_back(launch.ran.seconds);
      row.update.push_back(launch.updateSeconds);
      row.quillPeak.push_back(launch.ran.peakMb);
      row.curl.push_back(curl.seconds);
      row.curlPeak.push_back(curl.peakMb);
    }
  }
  for (const Row& row : rows) Print(row);
  if (timeline) {
    for (const Row& row : rows) PrintTimeline(row.name, RunQuill(row.name, row.port, true));
  }
  return 0;
}
