// Decoding a bundle and loading every asset, against only reading the same file's bytes, and for
// zstd against the codec's own limit on the same compressed bytes.
//
//   build/<dir>/bench/bundle/bundle_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only
//
// Ratios to read off: DecodeLoadAll/<kind> over ReadFile/<kind> (the same file), target 1.3 for
// "raw"; for zstd, ZstdAgainstCodec reports side by side, per run of one bundle, the shell's decode
// and load of every asset (ours_ms), the `zstd -d` tool decompressing the bundle's payload region,
// which is the same frames back to back, to /dev/null (tool_ms, process start included, for
// reference), and the library decompressing those frames in-process into one buffer (library_ms);
// ratio = ours / library, the row's figure, goal 1.3 (ratio_tool = ours / tool). The content is a script bundle: 240 Lua-like text assets of 2-64 KiB (about 8 MiB),
// the kind of bundle the shell loads whole at start-up.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <zstd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleFormat.h"
#include "platform/bundle/BundleWriter.h"
#include "support/RunFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace quill::platform;

std::string LuaLikeText(std::mt19937& rng, size_t size) {
  static const char* words[] = {"local", "function", "return", "end", "if", "then", "else", "self",
                                "for", "in", "pairs", "nil", "true", "false", "require", "table",
                                "insert", "string", "format", "UIManager", "GameMain", "OnClick"};
  std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1), number(0, 9999);
  std::string text;
  while (text.size() < size) {
    text += words[pick(rng)];
    text += (pick(rng) % 5 == 0) ? " = " + std::to_string(number(rng)) + "\n" : " ";
  }
  text.resize(size);
  return text;
}

fs::path MakeBundleFile(Compression compression) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<size_t> size(2 * 1024, 64 * 1024);
  BundleWriter writer(19);
  for (int i = 0; i < 240; ++i) {
    std::string text = LuaLikeText(rng, size(rng));
    writer.Add("Assets/AssetsPackage/Hall/Lua/Module" + std::to_string(i) + ".lua.bytes", AssetType::Bytes,
               std::vector<uint8_t>(text.begin(), text.end()), compression);
  }
  fs::path path = bench::RunFolder() / (compression == Compression::Zstd ? "zstd.bundle" : "raw.bundle");
  auto bytes = writer.Finish();
  FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes->data(), 1, bytes->size(), file);
  std::fclose(file);
  return path;
}

const fs::path& BundlePath(int kind) {
  static const fs::path raw = MakeBundleFile(Compression::None);
  static const fs::path zstd = MakeBundleFile(Compression::Zstd);
  return kind == 0 ? raw : zstd;
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  std::fseek(file, 0, SEEK_END);
  std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(file)));
  std::fseek(file, 0, SEEK_SET);
  size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  bytes.resize(got);
  return bytes;
}

void ReadFile(benchmark::State& state) {
  const fs::path& path = BundlePath(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<uint8_t> bytes = ReadAll(path);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(path)));
}

void DecodeLoadAll(benchmark::State& state) {
  const fs::path& path = BundlePath(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto bundle = Bundle::Decode(ReadAll(path));
    size_t total = 0;
    for (const AssetEntry& entry : (*bundle)->Entries()) {
      auto asset = (*bundle)->Load<BytesAsset>(entry.name);
      total += (*asset)->Bytes().size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(path)));
}

BENCHMARK(ReadFile)->ArgName("zstd")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeLoadAll)->ArgName("zstd")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The payload region of the zstd bundle, which is its assets' frames back to back, written to a
// file of its own for the tool.
const fs::path& FramesPath() {
  static const fs::path path = [] {
    std::vector<uint8_t> bytes = ReadAll(BundlePath(1));
    uint64_t indexSize = 0;
    std::memcpy(&indexSize, bytes.data() + 16, sizeof indexSize);  // after magic, version, flags, count
    const size_t start = bundle_format::kHeaderSize + static_cast<size_t>(indexSize);
    fs::path out = bench::RunFolder() / "frames.zst";
    FILE* file = std::fopen(out.c_str(), "wb");
    std::fwrite(bytes.data() + start, 1, bytes.size() - start, file);
    std::fclose(file);
    return out;
  }();
  return path;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// `zstd -d -q -c FILE > /dev/null`; false when the tool cannot be run or fails.
bool RunZstdTool(const fs::path& frames) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string file = frames.string();
  char zstd[] = "zstd", d[] = "-d", q[] = "-q", c[] = "-c";
  char* argv[] = {zstd, d, q, c, file.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "zstd", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ZstdAgainstCodec(benchmark::State& state) {
  const fs::path& path = BundlePath(1);
  const fs::path& frames = FramesPath();
  const std::vector<uint8_t> compressed = ReadAll(frames);
  std::vector<uint8_t> out;
  std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), &ZSTD_freeDCtx);
  double ours = 0, tool = 0, library = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto bundle = Bundle::Decode(ReadAll(path));
    size_t total = 0;
    for (const AssetEntry& entry : (*bundle)->Entries()) {
      total += (*(*bundle)->Load<BytesAsset>(entry.name))->Bytes().size();
    }
    benchmark::DoNotOptimize(total);
    ours += Seconds(start);

    start = std::chrono::steady_clock::now();
    if (!RunZstdTool(frames)) {
      state.SkipWithError("the zstd tool did not run (scripts/setup.sh installs it)");
      return;
    }
    tool += Seconds(start);

    start = std::chrono::steady_clock::now();
    out.resize(total);
    const size_t produced = ZSTD_decompressDCtx(context.get(), out.data(), out.size(),
                                                compressed.data(), compressed.size());
    if (ZSTD_isError(produced) || produced != total) {
      state.SkipWithError("the frames did not decompress to the bundle's assets");
      return;
    }
    benchmark::DoNotOptimize(out.data());
    library += Seconds(start);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1e3 * ours / runs;
  state.counters["tool_ms"] = 1e3 * tool / runs;
  state.counters["library_ms"] = 1e3 * library / runs;
  state.counters["ratio"] = ours / library;
  state.counters["ratio_tool"] = ours / tool;
  state.counters["goal"] = 1.3;
}
BENCHMARK(ZstdAgainstCodec)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
