/*
 * Recognises the plain text files by their exact names or name pattern, then prints and checks
 * them. IsInspectableText is the gate: InspectText expects a file that passed it, and picks the
 * server list, size list or stamp reader from the same name tests. Each reader prints what it
 * finds to `out`, puts malformed content on `err` and returns 0 or 1. In the two lists, a bad
 * entry is reported and the entries after it are still read.
 */
#include "pack/InspectText.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <string>

#include "assetbundles/ServiceLimits.h"
#include "pack/PackFiles.h"
#include "pack/Publishing.h"
#include "pack/ServerList.h"
#include "pack/ServiceFiles.h"
#include "platform/BoundedJson.h"

namespace quill::pack {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool IsServerList(const std::string& name) {
  return name.starts_with("version_android_") && name.ends_with(".json");
}
bool IsSizeList(const std::string& name) { return name == "assetbundls_size.bytes"; }
bool IsStamp(const std::string& name) {
  return name == "res_version.bytes" || name == "app_version.bytes" || name == "channel_name.bytes";
}

// A missing key and a value that is not a string both become visible text. The type is tested
// first because nlohmann's get<std::string>() throws on other types.
std::string Text(const json& list, const char* key) {
  const auto it = list.find(key);
  if (it == list.end()) return "(not set)";
  return it->is_string() ? it->get<std::string>() : "(not text: " + it->dump() + ")";
}

int ServerList(const fs::path& file, const std::vector<uint8_t>& bytes, std::ostream& out,
               std::ostream& err) {
  std::string why = "not a JSON object";
  // A failed parse becomes a null value, so the single is_object test below catches it together
  // with valid JSON of another type, such as [1].
  const json list = platform::ParseBoundedJson(AsText(bytes), kMaxServiceListBytes, &why).value_or(json());
  if (!list.is_object()) {
    err << file.string() << ": " << why << "\n";
    return 1;
  }
  out << file.string() << ": server list\n"
      << "  app_version " << Text(list, "app_version") << "\n"
      << "  res_version " << Text(list, "res_version") << "  (Hall)\n";
  // These keys are optional and skipped when absent, while the two versions above print "(not
  // set)".
  for (const char* key : {"app_download", "verifying", "logserver", "serverlist"}) {
    if (list.contains(key)) out << "  " << key << " " << Text(list, key) << "\n";
  }
  if (list.contains(kPublishSequenceMember)) {
    out << "  publish_sequence " << list[kPublishSequenceMember].dump() << "\n";
  }
  // The signature's file name is derived from the list's path and its bytes. A signature that is
  // not there is noted in the listing and leaves the exit code alone.
  const fs::path signature = ContentNamedSignatureFile(file, bytes);
  out << "  signature " << signature.filename().string() << (fs::exists(signature) ? "" : " (not there)") << "\n";
  int code = 0;
  if (const auto games = list.find("games"); games != list.end()) {
    if (!games->is_array()) {
      err << file.string() << ": \"games\" is not a list\n";
      return 1;
    }
    for (const json& game : *games) {
      if (!game.is_object()) {
        err << file.string() << ": a game entry is not an object: " << game.dump() << "\n";
        code = 1;
        continue;
      }
      out << "  game " << Text(game, "name") << " " << Text(game, "res_version") << "\n";
    }
  }
  return code;
}

int SizeList(const fs::path& file, const std::vector<uint8_t>& bytes, std::ostream& out,
             std::ostream& err) {
  const std::string text(bytes.begin(), bytes.end());
  out << file.string() << ": size list\n";
  uint64_t total = 0;
  size_t count = 0, lineNumber = 0, start = 0;
  int code = 0;
  // A final line break adds no empty line, because `start` then equals the size. An empty line in
  // the middle is reported as malformed.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    // The last comma separates the size, so a name may contain commas: "a,b,12" is the name "a,b"
    // with size 12.
    const size_t comma = line.rfind(',');
    uint64_t size = 0;
    const char* first = line.data() + (comma == std::string::npos ? 0 : comma + 1);
    const char* last = line.data() + line.size();
    auto [stop, error] = std::from_chars(first, last, size);
    // Rejects a line with no comma, an empty name, a size without leading digits or too large for
    // 64 bits, and trailing characters: "a,12x" stops at the x, short of `last`. Rejected lines
    // stay out of the count and the total.
    if (comma == std::string::npos || comma == 0 || error != std::errc() || stop != last) {
      err << file.string() << ": line " << lineNumber << " is not NAME,BYTES: \"" << line << "\"\n";
      code = 1;
      continue;
    }
    out << "  " << size << "  " << line.substr(0, comma) << "\n";
    total += size;
    ++count;
  }
  out << "  " << count << " bundles, " << total << " bytes\n";
  return code;
}

int Stamp(const fs::path& file, const std::vector<uint8_t>& bytes, std::ostream& out,
          std::ostream& err) {
  const std::string value(bytes.begin(), bytes.end());
  const std::string name = file.filename().string();
  out << file.string() << ": stamp \"" << value << "\"\n";
  // The shell reads stamps whole, untrimmed: a line break would be part of the value.
  if (value.find_first_of("\r\n\t ") != std::string::npos) {
    err << file.string() << ": the value holds white space or a line break, which the shell keeps\n";
    return 1;
  }
  // Only the two version stamps must parse as versions; the channel name is free text here.
  if (name != "channel_name.bytes" && !ParseVersion(value)) {
    err << file.string() << ": not three dot-separated numbers\n";
    return 1;
  }
  // An unlisted channel gets a remark on `out`, but the result is still 0.
  if (name == "channel_name.bytes" && value != "Test" && value != "Default" &&
      value != "GooglePlay") {
    out << "  (not one of Test, Default, GooglePlay)\n";
  }
  return 0;
}

}  // namespace

bool IsInspectableText(const fs::path& file) {
  const std::string name = file.filename().string();
  return IsServerList(name) || IsSizeList(name) || IsStamp(name);
}

int InspectText(const fs::path& file, const std::vector<uint8_t>& bytes, std::ostream& out,
                std::ostream& err) {
  const std::string name = file.filename().string();
  if (IsServerList(name)) return ServerList(file, bytes, out, err);
  if (IsSizeList(name)) return SizeList(file, bytes, out, err);
  // Whatever is neither kind of list is treated as a stamp, which holds only for names
  // IsInspectableText accepts.
  return Stamp(file, bytes, out, err);
}

}  // namespace quill::pack
