// Delta updates as a player on 1.0.0 gets them: whole launches of `quill run` that update the lobby
// through a proxy adding 50 ms to every request, once from a service whose 1.0.1 carries patches
// from 1.0.0 and once from one without (the same bundles, built with --patch-versions 0).
//
//   content   1.0.0: the demo game with 200 data bundles of 256 KB (random bytes); 1.0.1 changes
//             1 % of the bytes of 20 of them (runs of 16 bytes at random places)
//   bytes     every body byte the device fetched (lists, manifest, patches, bundles), counted by
//             the proxy, and the full size of the changed bundles
//   time      process start to the game's main script (which quits at once) and the download pass
//             as the shell logs it ("Update use"), medians over the rounds
//
// The goal: with patches the device fetches at most 10 % of the changed bundles' full bytes.
//
//   delta_bench [--rounds N]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "BenchService.h"
#include "support/RunFolder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The loops over changed bundles step by kBundles / kChanged, here 200 / 20 = 10, so they visit
// bundles 0, 10, ... 190. kChanged has to divide kBundles evenly, or the loops visit a different
// number of bundles than the summary prints.
constexpr int kBundles = 200;
constexpr size_t kBundleBytes = 256 * 1024;
constexpr int kChanged = 20;
constexpr size_t kRun = 16;  // changed bytes in a row
constexpr auto kAddedLatency = std::chrono::milliseconds(50);

// Packing, launching and measuring all build their paths from this, so they depend on getting the
// same folder at each call.
fs::path Root() { return bench::RunFolder(); }
int Shell(const std::string& command) { return std::system(command.c_str()); }
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each data file sits in a folder of its own, which gives it a bundle of its own: D7/data.bytes is
// looked up later as hall/d7.assetbundle. DataBundle has to follow any change to these names.
fs::path DataFile(const fs::path& authoring, int i) {
  return authoring / "AssetsPackage/Hall" / ("D" + std::to_string(i)) / "data.bytes";
}

std::string DataBundle(int i) { return "hall/d" + std::to_string(i) + ".assetbundle"; }

// The key pair must exist before this runs, since every build is signed with it. The destination
// and any patch option come in through `extra`, so both services are built by otherwise identical
// commands.
bool Pack(const fs::path& authoring, const std::string& version, const std::string& extra) {
  return Shell(std::string(QUILL_PACK_EXE) + " build --assets " + Quoted(authoring) + " --res-version " + version +
               " --app-version 1.0.0 --sign " + Quoted(Root() / "keys/bench.key") + " " + extra + " >/dev/null") == 0;
}

bool PrepareContent() {
  const fs::path root = Root();
  fs::create_directories(root / "keys");
  if (Shell(std::string(QUILL_PACK_EXE) + " keygen --out " + Quoted(root / "keys/bench") + " >/dev/null") != 0) {
    return false;
  }
  const fs::path v1 = root / "v1", v2 = root / "v2";
  fs::create_directories(v1 / "AssetsPackage");
  fs::copy(fs::path(QUILL_DEMO_CONTENT) / "v1", v1 / "AssetsPackage", fs::copy_options::recursive);
  Write(v1 / "AssetsPackage/Hall/Lua/GameMain.lua.bytes", "GameMain = {}\nfunction GameMain.Start() Application.Quit() end\n");
  // A fixed seed gives the same contents and the same changed places on every run. One generator
  // serves both loops, so an extra draw in the first would also move the changes made in the
  // second.
  std::mt19937_64 random(25);
  for (int i = 0; i < kBundles; ++i) {
    std::string bytes(kBundleBytes, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    Write(DataFile(v1, i), bytes);
  }
  // The copy is taken before any byte is changed, so the data files of the two versions differ
  // only by the runs flipped below.
  fs::copy(v1, v2, fs::copy_options::recursive);
  // Every tenth bundle: 1 % of its bytes, in runs at random places.
  for (int i = 0; i < kBundles; i += kBundles / kChanged) {
    std::string bytes = Read(DataFile(v2, i));
    // 262144 / 100 / 16 rounds down to 163 runs, or 2608 bytes, just under 1 % of the bundle.
    for (size_t n = 0; n < kBundleBytes / 100 / kRun; ++n) {
      // The modulus leaves room for a whole run, so at + 15 stays inside the buffer.
      const size_t at = random() % (kBundleBytes - kRun);
      // Flipping the bits guarantees a different byte, where a random one could equal the old.
      // Where two runs overlap, the second flip restores the shared bytes, so slightly fewer than
      // 2608 may differ.
      for (size_t k = 0; k < kRun; ++k) bytes[at + k] = static_cast<char>(~bytes[at + k]);
    }
    Write(DataFile(v2, i), bytes);
  }
  const std::string patched = "--server-root " + Quoted(root / "server-patched");
  const std::string full = "--server-root " + Quoted(root / "server-full");
  // 1.0.0 goes into each server root before 1.0.1, because patches need the earlier version to
  // start from. The || chain keeps that order and stops at the first build that fails.
  if (!Pack(v1, "1.0.0", "--out " + Quoted(root / "package") + " " + patched) || !Pack(v1, "1.0.0", full) ||
      !Pack(v2, "1.0.1", patched) || !Pack(v2, "1.0.1", full + " --patch-versions 0")) {
    return false;
  }
  std::string key;
  std::ifstream(root / "keys/bench.pub") >> key;
  Write(root / "package/build_settings.json", "{\"update\": {\"manifestPublicKey\": \"" + key + "\"}}\n");
  return true;
}

struct Launch {
  int status = -1;
  double seconds = 0;
  // Stays -1 when the log has no "Update use" line, which main treats as a failed launch.
  double updateSeconds = -1;
  uint64_t bytes = 0;
  bool exact = false;  // the changed bundles are the server's 1.0.1 files
};

// Removing the persistent root makes every round start again from the packaged 1.0.0. The log is
// named after the arm and truncated at each launch, so it holds the latest one only.
Launch RunQuill(const std::string& name, bench::DelayProxy& proxy) {
  const fs::path persistent = Root() / ("persistent-" + name);
  fs::remove_all(persistent);
  const fs::path log = Root() / ("quill-" + name + ".log");
  const std::vector<std::string> argv = {QUILL_EXE, "run", "--packaged-root", (Root() / "package").string(),
                                         "--persistent-root", persistent.string(), "--update-root",
                                         "http://127.0.0.1:" + std::to_string(proxy.Port()) + "/",
                                         "--frame-rate", "60", "--network-dialog", "quit", "--seconds", "120"};
  // These pointers lead into the strings of argv, which must stay alive and unchanged until execv.
  // Building them before the fork leaves the child with no allocation to do.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Drops whatever was counted before this launch, so that the second call, after the exit, yields
  // this launch's bytes alone.
  proxy.TakeBytes();
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child's output goes to the log, where the update time is read afterwards. If execv
    // returns, _exit ends the child with 127 without running the parent's exit handlers, and main
    // rejects that status.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Launch launch;
  // Taken right after the wait, so reading the log and comparing bundles do not count. A child
  // ended by a signal gets status -1.
  launch.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  launch.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  launch.bytes = proxy.TakeBytes();
  std::ifstream in(log);
  const std::regex used(R"(Update use ([0-9.]+) s)");
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (std::regex_search(line, match, used)) launch.updateSeconds = std::stod(match[1]);
  }
  // Both arms are compared with the full service's files, so a patched bundle must match, byte for
  // byte, one built without patches. A bundle missing on the device reads as empty and fails the
  // comparison.
  launch.exact = true;
  for (int i = 0; i < kBundles; i += kBundles / kChanged) {
    const std::string bundle = DataBundle(i);
    launch.exact = launch.exact && Read(persistent / "Hall_AB" / bundle) ==
                                       Read(Root() / "server-full/Android/Hall/1.0.1" / bundle);
  }
  return launch;
}

// Takes a copy because it sorts, and needs at least one value, which main ensures by running at
// least one round. An even count averages the middle two: 1, 2, 4, 9 gives 3.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  // A trailing --rounds with no value is not examined and leaves 5; a value that is not a number
  // becomes 0 and is raised to 1.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[++i]));
  }
  // Writing to a connection the other end has closed then returns an error instead of ending the
  // bench.
  std::signal(SIGPIPE, SIG_IGN);
  if (!PrepareContent()) {
    std::cerr << "delta_bench: the content could not be packed\n";
    return 1;
  }
  uint64_t changedBytes = 0, patchBytes = 0;
  for (int i = 0; i < kBundles; i += kBundles / kChanged) {
    changedBytes += fs::file_size(Root() / "server-full/Android/Hall/1.0.1" / DataBundle(i));
  }
  for (const auto& entry : fs::recursive_directory_iterator(Root() / "server-patched/Android/Hall/1.0.1")) {
    if (entry.path().extension() == ".patch") patchBytes += entry.file_size();
  }
  bench::Service service(Root(), {{"patched", Root() / "server-patched"}, {"full", Root() / "server-full"}});
  // The proxies need the service's ports, so the service comes first; being locals, they are also
  // destroyed before it. The arms below keep pointers to them.
  bench::DelayProxy patchedLink(service.Port("patched"), kAddedLatency);
  bench::DelayProxy fullLink(service.Port("full"), kAddedLatency);
  std::printf("server: %s on loopback behind a %lld ms proxy; %d rounds, medians\n", service.Kind().c_str(),
              static_cast<long long>(kAddedLatency.count()), rounds);
  std::printf("changed bundles: %d of %d, %llu bytes whole, %llu bytes as patches\n", kChanged, kBundles,
              static_cast<unsigned long long>(changedBytes), static_cast<unsigned long long>(patchBytes));
  struct Arm {
    const char* name;
    bench::DelayProxy* link;
    std::vector<double> launch, update, bytes;
  };
  std::vector<Arm> arms = {{"patches", &patchedLink, {}, {}, {}}, {"full", &fullLink, {}, {}, {}}};
  // The arms take turns within each round, so a slow spell of the machine tends to affect both.
  for (int round = 0; round < rounds; ++round) {
    for (Arm& arm : arms) {
      const Launch launch = RunQuill(arm.name, *arm.link);
      if (launch.status != 0 || launch.updateSeconds < 0 || !launch.exact) {
        std::cerr << "delta_bench: the " << arm.name << " launch failed (exit " << launch.status
                  << (launch.exact ? "" : ", bundles differ from 1.0.1") << "); see "
                  << (Root() / ("quill-" + std::string(arm.name) + ".log")) << "\n";
        bench::KeepRunFolder();
        return 1;
      }
      arm.launch.push_back(launch.seconds);
      arm.update.push_back(launch.updateSeconds);
      arm.bytes.push_back(static_cast<double>(launch.bytes));
    }
  }
  for (const Arm& arm : arms) {
    // The fetched bytes include lists and manifest while the divisor is the changed bundles alone,
    // so the full row can exceed 100 %.
    std::printf("%-8s fetched %10.0f bytes (%5.1f %% of the changed bundles)  launch %6.3f s  download pass %6.3f s\n",
                arm.name, Median(arm.bytes), 100.0 * Median(arm.bytes) / static_cast<double>(changedBytes),
                Median(arm.launch), Median(arm.update));
  }
  // These are ratios of medians, not medians of per-round ratios; below 1 means the patches did
  // better.
  std::printf("patches/full: bytes %.3f, launch %.2fx, download pass %.2fx\n",
              Median(arms[0].bytes) / Median(arms[1].bytes), Median(arms[0].launch) / Median(arms[1].launch),
              Median(arms[0].update) / Median(arms[1].update));
  return 0;
}
