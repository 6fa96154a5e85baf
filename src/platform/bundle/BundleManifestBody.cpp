#include "platform/bundle/BundleManifestBody.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "platform/bundle/BundleFormat.h"

namespace quill::platform {

bool IsSafeNameComponent(std::string_view name) {
  return IsSafeRelativePath(name) && name.find('/') == std::string_view::npos;
}

namespace {

// {"dependencies":[],"hash":"<32>","name":"","sha256":"<64>","size":0}, less a little.
constexpr size_t kLeastEntryBytes = 140;

// The bytes of the body, taken from the front. Every read either consumes what it names and
// returns true, or returns false and the whole read is given up.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool AtEnd() const { return text_.empty(); }

  // Consumes `literal` when the text goes on with it. (Its length known when compiling, the
  // comparison needs no call.)
  template <size_t N>
  bool Take(const char (&literal)[N]) {
    constexpr size_t length = N - 1;
    if (text_.size() < length || std::memcmp(text_.data(), literal, length) != 0) return false;
    text_.remove_prefix(length);
    return true;
  }

  // A string of printable ASCII without escapes (anything else goes to the general reader, which
  // decodes escapes and checks UTF-8).
  bool String(std::string_view* out) {
    if (!Take("\"")) return false;
    const size_t end = text_.find('"');
    if (end == std::string_view::npos) return false;
    bool plain = true;  // worked out over the whole string without branching, which runs fastest
    for (size_t i = 0; i < end; ++i) {
      const auto c = static_cast<unsigned char>(text_[i]);
      plain &= c >= 0x20 && c < 0x80 && c != '\\';
    }
    if (!plain) return false;
    *out = text_.substr(0, end);
    text_.remove_prefix(end + 1);
    return true;
  }

  // A number the general reader holds as unsigned: decimal digits without a leading zero that fit
  // in 64 bits. Whatever follows must be a separator, which the caller's next Take requires.
  bool Unsigned(uint64_t* out) {
    size_t digits = 0;
    uint64_t value = 0;
    while (digits < text_.size() && text_[digits] >= '0' && text_[digits] <= '9') {
      const auto digit = static_cast<uint64_t>(text_[digits] - '0');
      if (value > (UINT64_MAX - digit) / 10) return false;
      value = value * 10 + digit;
      ++digits;
    }
    if (digits == 0 || (digits > 1 && text_[0] == '0')) return false;
    text_.remove_prefix(digits);
    *out = value;
    return true;
  }

  // A string of exactly 2 * out.size() hex digits (a quote, an escape or any other character
  // among them is no hex digit).
  bool Hex(std::span<uint8_t> out) {
    const size_t digits = 2 * out.size();
    if (text_.size() < digits + 2 || text_[0] != '"' || text_[digits + 1] != '"') return false;
    if (!FromHex(text_.substr(1, digits), out)) return false;
    text_.remove_prefix(digits + 2);
    return true;
  }

  // A version text: present, not empty, one safe name component.
  bool Version(std::string* out) {
    std::string_view text;
    if (!String(&text) || text.empty() || !IsSafeNameComponent(text)) return false;
    *out = text;
    return true;
  }

  // "[" item ("," item)* "]" or "[]", each item read by `item`.
  template <class Item>
  bool List(Item&& item) {
    if (!Take("[")) return false;
    if (Take("]")) return true;
    do {
      if (!item()) return false;
    } while (Take(","));
    return Take("]");
  }

 private:
  std::string_view text_;
};

// {"base_sha256":"<64 hex>","base_size":N,"sha256":"<64 hex>","size":N}, each base once.
bool ReadPatch(Cursor& in, ManifestEntry& entry) {
  BundlePatch patch;
  if (!in.Take("{\"base_sha256\":") || !in.Hex(patch.baseSha256) || !in.Take(",\"base_size\":") ||
      !in.Unsigned(&patch.baseSize) || !in.Take(",\"sha256\":") || !in.Hex(patch.sha256) ||
      !in.Take(",\"size\":") || !in.Unsigned(&patch.size) || !in.Take("}")) {
    return false;
  }
  if (entry.PatchFrom(patch.baseSize, patch.baseSha256) != nullptr) return false;
  entry.patches.push_back(patch);
  return true;
}

// {"dependencies":[...],"hash":"<32 hex>","name":"...","patches":[...],"sha256":"<64 hex>",
//  "size":N,"variant":"..."}, "patches" and "variant" optional.
bool ReadEntry(Cursor& in, ManifestEntry& entry) {
  if (!in.Take("{\"dependencies\":")) return false;
  const bool dependencies = in.List([&] {
    std::string_view name;
    if (!in.String(&name)) return false;
    entry.dependencies.emplace_back(name);
    return true;
  });
  std::string_view name;
  if (!dependencies || !in.Take(",\"hash\":") || !in.Hex(entry.hash.bytes) || !in.Take(",\"name\":") ||
      !in.String(&name) || !IsSafeRelativePath(name)) {
    return false;
  }
  entry.name = name;
  if (in.Take(",\"patches\":") && !in.List([&] { return ReadPatch(in, entry); })) return false;
  if (!in.Take(",\"sha256\":") || !in.Hex(entry.sha256) || !in.Take(",\"size\":") || !in.Unsigned(&entry.size)) {
    return false;
  }
  if (!(BundleHash::FromSha256(entry.sha256) == entry.hash)) return false;
  if (in.Take(",\"variant\":")) {
    std::string_view variant;
    if (!in.String(&variant) || (!variant.empty() && !IsSafeNameComponent(variant))) return false;
    entry.variant = variant;
  }
  return in.Take("}");
}

}  // namespace

std::optional<ManifestBody> ReadWrittenManifestBody(std::string_view text) {
  Cursor in(text);
  ManifestBody body;
  // No entry takes fewer bytes than this, so the list never grows by copying itself; the pages
  // beyond what is used are never touched.
  body.entries.reserve(text.size() / kLeastEntryBytes + 1);
  // {"app_version":"...","bundles":[...],"format":1,"module":"...","res_version":"..."}, the two
  // versions optional.
  if (!in.Take("{")) return std::nullopt;
  if (in.Take("\"app_version\":") && (!in.Version(&body.appVersion) || !in.Take(","))) return std::nullopt;
  if (!in.Take("\"bundles\":")) return std::nullopt;
  const bool bundles = in.List([&] { return ReadEntry(in, body.entries.emplace_back()); });
  std::string_view module;
  if (!bundles || !in.Take(",\"format\":1,\"module\":") || !in.String(&module) || !IsSafeNameComponent(module)) {
    return std::nullopt;
  }
  body.module = module;
  if (in.Take(",\"res_version\":") && !in.Version(&body.resVersion)) return std::nullopt;
  if (!in.Take("}") || !in.AtEnd()) return std::nullopt;
  return body;
}

}  // namespace quill::platform
