#include "pack/PackCli.h"

#include <functional>
#include <map>
#include <optional>

#include "pack/Inspect.h"
#include "pack/PackBuild.h"
#include "pack/SigningKey.h"

namespace quill::pack {

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  quill-pack build --assets DIR [--out DIR] [--server-root DIR] [--module NAME]...\n"
    "                   --res-version V [--module-version NAME=V]... [--app-version V]\n"
    "                   [--channel NAME] [--compress zstd|none] [--sign KEY.key]\n"
    "                   [--app-download URL] [--verifying URL] [--logserver URL] [--serverlist URL]\n"
    "  quill-pack keygen --out PREFIX\n"
    "  quill-pack inspect FILE [--public-key HEX|FILE.pub] [--dump ASSET]\n";

// "--name value" pairs after the command word, plus the words that are not options.
struct Parsed {
  std::multimap<std::string, std::string> options;
  std::vector<std::string> words;
};

std::optional<Parsed> Parse(const std::vector<std::string>& args, std::ostream& err) {
  Parsed parsed;
  for (size_t i = 1; i < args.size(); ++i) {
    if (!args[i].starts_with("--")) {
      parsed.words.push_back(args[i]);
    } else if (i + 1 >= args.size()) {
      err << "quill-pack: " << args[i] << " needs a value\n";
      return std::nullopt;
    } else {
      parsed.options.emplace(args[i].substr(2), args[i + 1]);
      ++i;
    }
  }
  return parsed;
}

std::optional<std::string> Single(const Parsed& parsed, const std::string& name) {
  auto it = parsed.options.find(name);
  if (it == parsed.options.end()) return std::nullopt;
  return it->second;
}

bool OnlyKnown(const Parsed& parsed, std::initializer_list<const char*> known, std::ostream& err) {
  for (const auto& [name, value] : parsed.options) {
    bool found = false;
    for (const char* k : known) found = found || name == k;
    bool repeatable = name == "module" || name == "module-version";
    if (!found) {
      err << "quill-pack: unknown option --" << name << "\n";
      return false;
    }
    if (!repeatable && parsed.options.count(name) > 1) {
      err << "quill-pack: --" << name << " given twice\n";
      return false;
    }
  }
  return true;
}

std::optional<BuildOptions> ToBuildOptions(const Parsed& p, std::ostream& err) {
  if (!OnlyKnown(p, {"assets", "out", "server-root", "module", "res-version", "module-version",
                     "app-version", "channel", "compress", "sign", "app-download", "verifying",
                     "logserver", "serverlist"}, err) || !p.words.empty() || !Single(p, "assets")) {
    if (!Single(p, "assets")) err << "quill-pack: build needs --assets\n";
    return std::nullopt;
  }
  BuildOptions o;
  o.assetsRoot = *Single(p, "assets");
  if (auto v = Single(p, "out")) o.packageRoot = *v;
  if (auto v = Single(p, "server-root")) o.serverRoot = *v;
  if (auto v = Single(p, "sign")) o.signingKey = *v;
  o.resVersion = Single(p, "res-version").value_or("");
  o.appVersion = Single(p, "app-version").value_or("");
  o.channel = Single(p, "channel").value_or("Default");
  auto [first, last] = p.options.equal_range("module");
  for (auto it = first; it != last; ++it) o.modules.push_back(it->second);
  auto [vFirst, vLast] = p.options.equal_range("module-version");
  for (auto it = vFirst; it != vLast; ++it) {
    size_t eq = it->second.find('=');
    if (eq == std::string::npos || eq == 0) {
      err << "quill-pack: --module-version wants NAME=VERSION\n";
      return std::nullopt;
    }
    o.moduleVersions[it->second.substr(0, eq)] = it->second.substr(eq + 1);
  }
  std::string compress = Single(p, "compress").value_or("zstd");
  if (compress != "zstd" && compress != "none") {
    err << "quill-pack: --compress is zstd or none\n";
    return std::nullopt;
  }
  o.compression = compress == "zstd" ? platform::Compression::Zstd : platform::Compression::None;
  o.serverList = {Single(p, "app-download"), Single(p, "verifying"), Single(p, "logserver"),
                  Single(p, "serverlist")};
  return o;
}

int Build(const Parsed& parsed, std::ostream& out, std::ostream& err) {
  auto options = ToBuildOptions(parsed, err);
  if (!options) return 2;
  auto report = RunBuild(*options);
  if (!report) {
    err << "quill-pack: " << report.Error().message << "\n";
    return 1;
  }
  for (const std::string& warning : report->warnings) err << "warning: " << warning << "\n";
  for (const std::string& line : report->lines) out << line << "\n";
  return 0;
}

int Keygen(const Parsed& parsed, std::ostream& out, std::ostream& err) {
  auto prefix = Single(parsed, "out");
  if (!OnlyKnown(parsed, {"out"}, err) || !prefix || !parsed.words.empty()) {
    err << kUsage;
    return 2;
  }
  auto hex = GenerateKeyFiles(*prefix);
  if (!hex) {
    err << "quill-pack: " << hex.Error().message << "\n";
    return 1;
  }
  out << "public key " << *hex << "\n";
  return 0;
}

int Inspect(const Parsed& parsed, std::ostream& out, std::ostream& err) {
  if (!OnlyKnown(parsed, {"public-key", "dump"}, err) || parsed.words.size() != 1) {
    err << kUsage;
    return 2;
  }
  InspectOptions options{parsed.words[0], std::nullopt, Single(parsed, "dump")};
  if (auto key = Single(parsed, "public-key")) {
    auto parsedKey = ReadPublicKey(*key);
    if (!parsedKey) {
      err << "quill-pack: " << parsedKey.Error().message << "\n";
      return 2;
    }
    options.publicKey = *parsedKey;
  }
  return RunInspect(options, out, err);
}

}  // namespace

int RunPackCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  using Command = std::function<int(const Parsed&, std::ostream&, std::ostream&)>;
  static const std::map<std::string, Command> commands = {
      {"build", Build}, {"keygen", Keygen}, {"inspect", Inspect}};
  auto command = args.empty() ? commands.end() : commands.find(args[0]);
  if (command == commands.end()) {
    err << kUsage;
    return 2;
  }
  auto parsed = Parse(args, err);
  if (!parsed) return 2;
  return command->second(*parsed, out, err);
}

}  // namespace quill::pack
