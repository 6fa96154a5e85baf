// Many shells updating at once from `quill serve`, against nginx serving the same folder: the
// development server is what a team points its phones at, so a room full of them updating
// together must not wait on each other.
//
// Each round starts `--shells N` (default 20) launches of `quill run` at the same moment, each on
// its own fresh persistent root, updating the demo from 1.0.0 to 1.0.1 (a script, a text and a
// picture) and quitting as the game starts; once against `quill serve` and once against nginx
// (the order alternating by round). Per update is the download pass each shell logs ("Update
// use"); all done is from the first start to the last exit. Each round prints the median and the
// slowest update of each server; the end prints the range of both over the rounds.
//
//   serve_bench [--rounds N] [--shells N] [--serve-exe PATH]
//
// --serve-exe serves with another build of `quill` (an older one, to compare); the shells always
// run this build's. nginx comes from Debian (scripts/setup.sh installs it).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
using Clock = std::chrono::steady_clock;

fs::path Root() { return bench::RunFolder(); }

int Shell(const std::string& command) { return std::system(command.c_str()); }
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The demo at 1.0.0 in the package and at 1.0.1 on the service, its main script quitting at once.
bool PrepareContent() {
  const fs::path root = Root();
  fs::create_directories(root / "keys");
  const std::string pack = QUILL_PACK_EXE;
  if (Shell(pack + " keygen --out " + Quoted(root / "keys/bench") + " >/dev/null") != 0) return false;
  const fs::path demo = QUILL_DEMO_CONTENT;
  for (const char* version : {"v1", "v2"}) {
    fs::create_directories(root / version / "AssetsPackage");
    fs::copy(demo / "v1", root / version / "AssetsPackage", fs::copy_options::recursive);
  }
  fs::copy(demo / "v2", root / "v2/AssetsPackage", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  Write(root / "v2/AssetsPackage/Hall/Lua/GameMain.lua.bytes",
        "GameMain = {}\nfunction GameMain.Start() Application.Quit() end\n");
  const std::string common = " --app-version 1.0.0 --sign " + Quoted(root / "keys/bench.key") + " >/dev/null";
  if (Shell(pack + " build --assets " + Quoted(root / "v1") + " --out " + Quoted(root / "package") +
            " --res-version 1.0.0 --channel Default" + common) != 0 ||
      Shell(pack + " build --assets " + Quoted(root / "v2") + " --server-root " + Quoted(root / "server") +
            " --res-version 1.0.1" + common) != 0) {
    return false;
  }
  std::string key;
  std::ifstream(root / "keys/bench.pub") >> key;
  Write(root / "package/build_settings.json", "{\"update\": {\"manifestPublicKey\": \"" + key + "\"}}\n");
  return true;
}

pid_t Start(const std::vector<std::string>& argv, const fs::path& log) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, STDIN_FILENO);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// The download pass the shell logged, or -1 when the launch did not update.
double UpdateSeconds(const fs::path& log) {
  std::ifstream in(log);
  const std::regex used(R"(Update use ([0-9.]+) s)");
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (std::regex_search(line, match, used)) return std::stod(match[1]);
  }
  return -1;
}

struct Round {
  std::vector<double> updates;  // seconds, one per shell, sorted
  double allDone = 0;
  double Median() const { return updates[updates.size() / 2]; }
  double Slowest() const { return updates.back(); }
};

// `shells` launches at once against `port`; false (with the log named) when one failed.
bool RunShells(const std::string& name, int port, int shells, Round* round) {
  std::vector<pid_t> pids;
  const auto start = Clock::now();
  for (int i = 0; i < shells; ++i) {
    const fs::path persistent = Root() / ("persistent-" + name + "-" + std::to_string(i));
    fs::remove_all(persistent);
    pids.push_back(Start({QUILL_EXE, "run", "--packaged-root", (Root() / "package").string(), "--persistent-root",
                          persistent.string(), "--update-root", "http://127.0.0.1:" + std::to_string(port) + "/",
                          "--frame-rate", "60", "--network-dialog", "quit", "--seconds", "120"},
                         Root() / (name + "-" + std::to_string(i) + ".log")));
  }
  bool ok = true;
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  round->allDone = std::chrono::duration<double>(Clock::now() - start).count();
  for (int i = 0; i < shells; ++i) {
    const fs::path log = Root() / (name + "-" + std::to_string(i) + ".log");
    const double seconds = UpdateSeconds(log);
    if (!ok || seconds < 0) {
      std::cerr << "serve_bench: a launch against " << name << " did not update; see " << log << "\n";
      bench::KeepRunFolder();
      return false;
    }
    round->updates.push_back(seconds);
  }
  std::sort(round->updates.begin(), round->updates.end());
  return true;
}

struct Side {
  std::string name;
  int port;
  std::vector<Round> rounds;
};

void PrintRange(const Side& side) {
  auto range = [&](double (Round::*of)() const) {
    double low = 1e9, high = 0;
    for (const Round& round : side.rounds) {
      low = std::min(low, (round.*of)());
      high = std::max(high, (round.*of)());
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.3f-%.3f s", low, high);
    return std::string(text);
  };
  double allLow = 1e9, allHigh = 0;
  for (const Round& round : side.rounds) {
    allLow = std::min(allLow, round.allDone);
    allHigh = std::max(allHigh, round.allDone);
  }
  std::printf("%-12s per update: median %s, slowest %s; all done %.2f-%.2f s\n", side.name.c_str(),
              range(&Round::Median).c_str(), range(&Round::Slowest).c_str(), allLow, allHigh);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  int shells = 20;
  std::string serveExe = QUILL_EXE;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds") rounds = std::max(1, std::atoi(argv[++i]));
    if (arg == "--shells") shells = std::max(1, std::atoi(argv[++i]));
    if (arg == "--serve-exe") serveExe = argv[++i];
  }
  std::signal(SIGPIPE, SIG_IGN);
  if (!PrepareContent()) {
    std::cerr << "serve_bench: the content could not be packed\n";
    return 1;
  }
  using Server = bench::Service::Server;
  const std::map<std::string, fs::path> site = {{"site", Root() / "server"}};
  bench::Service quill(Root() / "quill", site, Server::QuillServe, serveExe);
  bench::Service nginx(Root(), site, Server::Nginx);
  std::vector<Side> sides = {{"quill serve", quill.Port("site"), {}}, {"nginx", nginx.Port("site"), {}}};
  std::printf("%d shells updating at once, %d rounds; per update is each shell's download pass\n", shells, rounds);
  for (int round = 0; round < rounds; ++round) {
    std::printf("round %d:", round + 1);
    for (int turn = 0; turn < 2; ++turn) {
      Side& side = sides[static_cast<size_t>((round + turn) % 2)];
      Round result;
      if (!RunShells(side.name == "nginx" ? "nginx" : "quill", side.port, shells, &result)) return 1;
      std::printf("  %s median %.3f s, slowest %.3f s, all done %.2f s;", side.name.c_str(), result.Median(),
                  result.Slowest(), result.allDone);
      side.rounds.push_back(std::move(result));
    }
    std::printf("\n");
  }
  for (const Side& side : sides) PrintRange(side);
  return 0;
}
