#include "platform/BoundedJson.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace quill::platform {

namespace {

std::nullopt_t Refuse(std::string* why, std::string reason) {
  if (why != nullptr) *why = std::move(reason);
  return std::nullopt;
}

// Reads the events of a parse without keeping anything, and stops it at a container that opens
// `maxDepth` levels down (the outermost one being level 0).
struct DepthLimit final : nlohmann::json_sax<nlohmann::json> {
  explicit DepthLimit(int max) : maxDepth(max) {}
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return Open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  bool Open() {
    tooDeep = depth >= maxDepth;
    ++depth;
    return !tooDeep;
  }
  bool Close() {
    --depth;
    return true;
  }

  int maxDepth;
  int depth = 0;
  bool tooDeep = false;
};

}  // namespace

std::optional<nlohmann::json> ParseBoundedJson(std::string_view text, size_t maxBytes, std::string* why,
                                               int maxDepth) {
  // 1. The size, before any work.
  if (text.size() > maxBytes) {
    return Refuse(why, "JSON larger than its limit of " + std::to_string(maxBytes) + " bytes");
  }
  // 2. The syntax and the depth, in one pass that builds nothing: a container below the last
  //    allowed level ends it. (The parser's own callback form could refuse it while building, but
  //    it scans a container's values again each time one of them ends, which is quadratic in a
  //    long list of objects.)
  DepthLimit limit(maxDepth);
  if (!nlohmann::json::sax_parse(text, &limit)) {
    return Refuse(why, limit.tooDeep ? "JSON nested deeper than " + std::to_string(maxDepth) + " levels"
                                     : "not valid JSON");
  }
  // 3. The value, which the first pass showed to be valid and shallow enough.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return Refuse(why, "not valid JSON");
  return value;
}

std::optional<nlohmann::json> ReadBoundedJsonFile(const std::filesystem::path& file, size_t maxBytes,
                                                  std::string* why, int maxDepth) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(file, error);
  if (!error && size > maxBytes) {
    return Refuse(why, "JSON larger than its limit of " + std::to_string(maxBytes) + " bytes");
  }
  std::ifstream in(file, std::ios::binary);
  if (error || !in) return Refuse(why, "cannot read " + file.string());
  // One byte past its size: a file that grew since then reads as cut short, never as whole.
  std::string text;
  text.resize(static_cast<size_t>(size) + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (in.bad()) return Refuse(why, "cannot read " + file.string());
  return ParseBoundedJson(text, maxBytes, why, maxDepth);
}

}  // namespace quill::platform
