// Decoding a bundle and loading every asset, against only reading the same file's bytes.
//
//   build/<dir>/bench/bundle/bundle_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only
//
// Ratios to read off: DecodeLoadAll/<kind> over ReadFile/<kind> (the same file), targets 1.3 for
// "raw" and 2.0 for "zstd"; ReadFile/raw is also the baseline for zstd measured against reading
// the same content uncompressed. The content is a script bundle: 240 Lua-like text assets of
// 2-64 KiB (about 8 MiB), the kind of bundle the shell loads whole at start-up.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleWriter.h"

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
  fs::path path = fs::temp_directory_path() /
                  (std::string("quill_bundle_bench_") + (compression == Compression::Zstd ? "zstd" : "raw"));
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

}  // namespace
