// Whole `quill run` processes that start with nothing to download, against the launch bar's two
// seconds: the bar fills by 0.01 every fixed step (0.02 s), so a start that has nothing to fetch
// can end no sooner than two seconds after it begins, and everything else (the process start, the
// launch sequence up to the update check's answer, the game start, the teardown) is what the shell
// adds to it.
//
//   installed  a first start on the packaged 1.0.0 that the service still offers
//   returning  a device that downloaded 1.0.1 at an earlier start, which the service still offers
//
// Ours is the launch as a player starts it: real clock at 60 frames a second, from fork to exit,
// the game's main script quitting at once. Rounds alternate between the rows; every launch also
// prints the shell's timeline, from which the seconds to the bar's start and to the game start and
// the main thread's longest frame are taken. Everything is written under a folder of its own,
// made fresh for the run and removed at its end (kept when a launch failed, for its log).
//
//   cold_start_bench [--rounds N]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "BenchService.h"
#include "support/RunFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr double kBarSeconds = 2.0;  // 100 fixed steps of 0.02 s

fs::path gRoot;

int Shell(const std::string& command) { return std::system(command.c_str()); }
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The demo at 1.0.0 in the package and on the "installed" service; the demo at 1.0.1 on the
// "returning" one. Each main script quits as soon as the game starts.
bool PrepareContent() {
  if (Shell(std::string(QUILL_PACK_EXE) + " keygen --out " + Quoted(gRoot / "keys/bench") + " >/dev/null") != 0) {
    return false;
  }
  const fs::path demo = QUILL_DEMO_CONTENT;
  for (const char* version : {"v1", "v2"}) {
    const fs::path assets = gRoot / "authoring" / version / "AssetsPackage";
    fs::create_directories(assets);
    fs::copy(demo / "v1", assets, fs::copy_options::recursive);
    if (std::string(version) == "v2") {
      fs::copy(demo / "v2", assets, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    Write(assets / "Hall/Lua/GameMain.lua.bytes", "GameMain = {}\nfunction GameMain.Start() Application.Quit() end\n");
  }
  const std::string sign = " --app-version 1.0.0 --sign " + Quoted(gRoot / "keys/bench.key") + " >/dev/null";
  const std::string pack = std::string(QUILL_PACK_EXE) + " build --assets ";
  Shell(pack + Quoted(gRoot / "authoring/v1") + " --out " + Quoted(gRoot / "package") +
        " --res-version 1.0.0 --channel Default" + sign);
  Shell(pack + Quoted(gRoot / "authoring/v1") + " --server-root " + Quoted(gRoot / "server-installed") +
        " --res-version 1.0.0" + sign);
  Shell(pack + Quoted(gRoot / "authoring/v2") + " --server-root " + Quoted(gRoot / "server-returning") +
        " --res-version 1.0.1" + sign);
  std::string key;
  std::ifstream(gRoot / "keys/bench.pub") >> key;
  Write(gRoot / "package/build_settings.json", "{\"update\": {\"manifestPublicKey\": \"" + key + "\"}}\n");
  return fs::exists(gRoot / "server-installed/version/version_android_1.0.0.json") &&
         fs::exists(gRoot / "server-returning/Android/Hall/1.0.1/Hall_AB");
}

struct Launch {
  int status = -1;
  double seconds = 0;      // fork to exit
  double barStarts = -1;   // seconds since the process began, from its timeline
  double gameStarts = -1;
  double longestFrameMs = -1;
  std::string longestFrame;
  bool downloaded = false;  // it fetched something, which a cold start must not
};

Launch RunQuill(const fs::path& persistent, int port) {
  const fs::path log = gRoot / "quill.log";
  const std::vector<std::string> argv = {QUILL_EXE, "run", "--packaged-root", (gRoot / "package").string(),
                                         "--persistent-root", persistent.string(), "--update-root",
                                         "http://127.0.0.1:" + std::to_string(port) + "/", "--frame-rate", "60",
                                         "--network-dialog", "quit", "--seconds", "60", "--verbose"};
  const bench::Ran ran = bench::RunChild(argv, log);
  Launch launch;
  launch.seconds = ran.seconds;
  launch.status = ran.status;
  std::ifstream in(log);
  const std::regex mark(R"(timeline ([0-9.]+) frame [0-9]+ (.*)$)");
  const std::regex frames(R"(max ([0-9.]+) ms \((frame [0-9]+, [^)]*)\))");
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (line.find("AppUpdate_Result") != std::string::npos) launch.downloaded = true;
    if (!std::regex_search(line, match, mark)) continue;
    const double at = std::stod(match[1]);
    const std::string what = match[2];
    if (what == "game: bar starts") launch.barStarts = at;
    if (what == "game: main script started") launch.gameStarts = at;
    if (what.starts_with("main-thread work per frame") && std::regex_search(what, match, frames)) {
      launch.longestFrameMs = std::stod(match[1]);
      launch.longestFrame = match[2];
    }
  }
  return launch;
}

struct Row {
  std::string name;
  int port = 0;
  fs::path primed;  // the persistent folder each launch starts from (empty: none)
  std::vector<Launch> launches = {};
};

std::string Range(std::vector<double> values, double scale, const char* format) {
  std::sort(values.begin(), values.end());
  const double median = values.size() % 2 == 1 ? values[values.size() / 2]
                                               : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
  char text[96];
  std::snprintf(text, sizeof text, format, median * scale, values.front() * scale, values.back() * scale);
  return text;
}

void Print(const Row& row) {
  std::vector<double> whole, bar, game, frame;
  const Launch* longest = &row.launches.front();
  for (const Launch& launch : row.launches) {
    whole.push_back(launch.seconds);
    bar.push_back(launch.barStarts);
    game.push_back(launch.gameStarts);
    frame.push_back(launch.longestFrameMs);
    if (launch.longestFrameMs > longest->longestFrameMs) longest = &launch;
  }
  std::vector<double> ratio;
  for (double seconds : whole) ratio.push_back(seconds / kBarSeconds);
  std::printf("%-9s whole run %s  against the bar's %.3f s: %s   (goal <= 2.050 s)\n", row.name.c_str(),
              Range(whole, 1, "%.3f s (%.3f-%.3f)").c_str(), kBarSeconds, Range(ratio, 1, "%.3fx (%.3f-%.3f)").c_str());
  std::printf("%-9s bar starts at %s, game starts at %s after the process began; longest main-thread frame %s "
              "(%s)\n",
              "", Range(bar, 1, "%.3f s (%.3f-%.3f)").c_str(), Range(game, 1, "%.3f s (%.3f-%.3f)").c_str(),
              Range(frame, 1, "%.2f ms (%.2f-%.2f)").c_str(), longest->longestFrame.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
  }
  gRoot = bench::RunFolder();
  int result = 0;
  {
    if (!PrepareContent()) {
      std::cerr << "cold_start_bench: the content could not be packed\n";
      bench::KeepRunFolder();
      return 1;
    }
    bench::Service service(gRoot / "nginx",
                           {{"installed", gRoot / "server-installed"}, {"returning", gRoot / "server-returning"}});
    // The returning device: one start that downloads 1.0.1.
    const Launch prime = RunQuill(gRoot / "primed", service.Port("returning"));
    if (prime.status != 0 || !prime.downloaded) {
      std::cerr << "cold_start_bench: the returning device could not be prepared; see " << gRoot / "quill.log" << "\n";
      bench::KeepRunFolder();
      return 1;
    }
    std::vector<Row> rows = {{"installed", service.Port("installed"), {}}, {"returning", service.Port("returning"), gRoot / "primed"}};
    std::printf("server: %s on loopback; %d rounds, medians (ranges)\n", service.Kind().c_str(), rounds);
    for (int round = 0; round < rounds && result == 0; ++round) {
      for (Row& row : rows) {
        const fs::path persistent = gRoot / ("persistent-" + row.name);
        fs::remove_all(persistent);
        if (!row.primed.empty()) fs::copy(row.primed, persistent, fs::copy_options::recursive);
        const Launch launch = RunQuill(persistent, row.port);
        if (launch.status != 0 || launch.downloaded || launch.gameStarts < 0) {
          std::cerr << "cold_start_bench: the " << row.name << " launch failed (exit " << launch.status
                    << (launch.downloaded ? ", it downloaded" : "") << "); see " << gRoot / "quill.log" << "\n";
          bench::KeepRunFolder();
          result = 1;
          break;
        }
        row.launches.push_back(launch);
      }
    }
    if (result == 0) {
      for (const Row& row : rows) Print(row);
    }
  }
  return result;
}
