// quill-pack building the next version of large content onto a server that holds the last one, as
// a publisher runs it (the quill-pack process, every core, files written whole):
//
//   row 1  one changed 512x512 picture inside a 136 MB zstd bundle: the patch the build makes
//          against the picture's own stored size in the new bundle (goal: at most 2x)
//   row 2  `quill-pack build` of the next version of 131 MiB, with patches, against the same build
//          with --patch-versions 0 (goal: at most 2x), and the patch lines it printed as it went
//
//   content   Hall/Big, one bundle: 128 pictures, 512x512 PNGs of noise (about 1 MiB each, which
//             zstd cannot shrink, so the bundle stores them as they are), and 3 texts of 1 MiB of
//             Lua-like lines that zstd shrinks: 131 MiB, a bundle of 136 MB; 1.0.1 changes one
//             picture. Both rows build this 1.0.1 onto a server holding 1.0.0.
//   time      each build from process start to exit, rounds alternating with and without patches,
//             each on a fresh copy of the server holding 1.0.0; medians and ranges
//
//   pack_bench [--rounds N] [--pack-exe PATH]   (PATH: another build of quill-pack to measure)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pack/Publishing.h"
#include "platform/bundle/Bundle.h"
#include "platform/image/ImageCodec.h"
#include "support/RunFolder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string packExe = QUILL_PACK_EXE;

int Shell(const std::string& command) { return std::system(command.c_str()); }
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<uint8_t> NoisePicture(uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> pixels(512 * 512 * 4);
  for (uint8_t& b : pixels) b = static_cast<uint8_t>(random());
  auto png = quill::platform::EncodePng(512, 512, pixels);
  if (!png) {
    std::fprintf(stderr, "cannot encode a picture: %s\n", png.Error().message.c_str());
    std::exit(1);
  }
  return *png;
}

std::vector<uint8_t> Text(uint32_t seed) {
  static const char* words[] = {"local", "function", "return", "end", "if", "then", "self", "UIManager", "OnClick"};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < (1u << 20)) {
    text += words[random() % std::size(words)];
    text += random() % 5 == 0 ? " = " + std::to_string(random() % 10000) + "\n" : " ";
  }
  text.resize(1u << 20);
  return {text.begin(), text.end()};
}

// quill-pack build of `assets` as `version` onto `server`; the seconds it took, -1 when it failed.
double Build(const fs::path& assets, const fs::path& server, const std::string& version, const std::string& extra,
             const fs::path& log) {
  const auto start = Clock::now();
  const int status = Shell(packExe + " build --assets " + Quoted(assets) + " --server-root " +
                           Quoted(server) + " --res-version " + version + " --app-version 1.0.0 --unsigned " + extra +
                           " >" + Quoted(log) + " 2>&1");
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (status != 0) {
    std::fprintf(stderr, "quill-pack build failed, see %s\n", log.c_str());
    bench::KeepRunFolder();
    return -1;
  }
  return seconds;
}

uint64_t Lines(const fs::path& log, const std::string& part) {
  std::ifstream in(log);
  uint64_t count = 0;
  for (std::string line; std::getline(in, line);) count += line.find(part) != std::string::npos;
  return count;
}

bool Copy(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  return Shell("cp -a " + Quoted(from) + " " + Quoted(to)) == 0;
}

constexpr const char* kBundle = "hall/big.assetbundle";

// 1.0.0 and 1.0.1 of Hall/Big; the sizes of the content.
uint64_t MakeContent(const fs::path& root) {
  const fs::path v1 = root / "v1/AssetsPackage/Hall", v2 = root / "v2/AssetsPackage/Hall";
  uint64_t bytes = 0;
  for (uint32_t i = 0; i < 128; ++i) {
    const auto picture = NoisePicture(i);
    bytes += picture.size();
    Write(v1 / "Big" / ("p" + std::to_string(i) + ".png"), picture);
  }
  for (uint32_t i = 0; i < 3; ++i) {
    Write(v1 / "Big/texts" / ("t" + std::to_string(i) + ".lua.txt"), Text(i));
    bytes += 1u << 20;
  }
  fs::copy(root / "v1", root / "v2", fs::copy_options::recursive);
  Write(v2 / "Big/p64.png", NoisePicture(1000));
  return bytes;
}

// Row 1: the patch the last build made against the changed picture's stored size.
bool RowOne(const fs::path& server) {
  auto entries = quill::pack::ReadManifestEntries(server / "Android/Hall/1.0.1/Hall_AB");
  auto earlier = quill::pack::ReadManifestEntries(server / "Android/Hall/1.0.0/Hall_AB");
  if (!entries || !earlier) return false;
  const auto named = [&](const std::vector<quill::platform::ManifestEntry>& list) {
    return std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.name == kBundle; });
  };
  const auto entry = named(*entries), old = named(*earlier);
  if (entry == entries->end() || old == earlier->end()) return false;
  const auto* patch = entry->PatchFrom(old->size, old->sha256);
  const auto file = Read(server / "Android/Hall/1.0.1" / kBundle);
  auto layout = quill::platform::Bundle::ReadLayout(file);
  if (!layout) return false;
  const auto picture = std::find_if(layout->entries.begin(), layout->entries.end(),
                                    [](const auto& e) { return e.name.ends_with("/Big/p64.png"); });
  const uint64_t stored = picture->storedSize, patchBytes = patch ? patch->size : entry->size;
  const char* kind = !patch ? "none: the whole bundle"
                     : patch->format == quill::platform::PatchFormat::Frames ? "frames" : "whole";
  std::printf("row 1: one changed 512x512 picture inside a %.1f MB zstd bundle\n", static_cast<double>(entry->size) / 1e6);
  std::printf("  picture stored  %10llu bytes (anchor)\n", static_cast<unsigned long long>(stored));
  std::printf("  patch           %10llu bytes (%s)  ratio %.3f  goal <= 2.000\n",
              static_cast<unsigned long long>(patchBytes), kind,
              static_cast<double>(patchBytes) / static_cast<double>(stored));
  return true;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Range(const std::vector<double>& v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f-%.2f", *std::min_element(v.begin(), v.end()),
                *std::max_element(v.begin(), v.end()));
  return text;
}

// Both rows: builds of 1.0.1 with and without patches, alternating, each onto a fresh copy of the
// server holding 1.0.0.
bool Run(const fs::path& root, int rounds) {
  const uint64_t bytes = MakeContent(root);
  const fs::path first = root / "server-1.0.0";
  if (Build(root / "v1", first, "1.0.0", "", root / "build-1.0.0.log") < 0) return false;
  std::vector<double> patched, full;
  uint64_t progress = 0;
  const fs::path server = root / "server";
  for (int round = 0; round < rounds; ++round) {
    for (const bool withPatches : {round % 2 == 0, round % 2 != 0}) {
      if (!Copy(first, server)) return false;
      const fs::path log = root / "build-1.0.1.log";
      const double seconds = Build(root / "v2", server, "1.0.1", withPatches ? "" : "--patch-versions 0", log);
      if (seconds < 0) return false;
      (withPatches ? patched : full).push_back(seconds);
      if (withPatches) progress = Lines(log, "  patched ");
    }
  }
  // Row 1 reads the server a build with patches left: the last round's second build is one only
  // when the round count is even.
  if (rounds % 2 != 0) {
    if (!Copy(first, server) || Build(root / "v2", server, "1.0.1", "", root / "build-1.0.1.log") < 0) return false;
  }
  if (!RowOne(server)) return false;
  std::printf("row 2: quill-pack build of the next version of %.1f MiB, %d rounds\n",
              static_cast<double>(bytes) / 1048576.0, rounds);
  std::printf("  without patches  median %6.2f s  range %s s (anchor)\n", Median(full), Range(full).c_str());
  std::printf("  with patches     median %6.2f s  range %s s  ratio %.3f  goal <= 2.000\n", Median(patched),
              Range(patched).c_str(), Median(patched) / Median(full));
  std::vector<double> ratios;
  for (size_t i = 0; i < patched.size(); ++i) ratios.push_back(patched[i] / full[i]);
  std::printf("  ratio per round  %s; progress: %llu patch lines printed as they were made\n", Range(ratios).c_str(),
              static_cast<unsigned long long>(progress));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--pack-exe") == 0 && i + 1 < argc) {
      packExe = argv[++i];
    } else {
      std::fprintf(stderr, "usage: pack_bench [--rounds N] [--pack-exe PATH]\n");
      return 2;
    }
  }
  if (!Run(bench::RunFolder(), rounds)) {
    bench::KeepRunFolder();
    return 1;
  }
  return 0;
}
