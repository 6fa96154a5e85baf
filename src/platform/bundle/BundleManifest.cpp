/*
 * Turns the stored bytes of a manifest into a checked list of bundles that can be searched by
 * name. Decode hands the bytes to a new object, and Parse splits them with ReadEnvelope and reads
 * the body, either directly or through ParseJson. Both ways fill entries_ and byName_ and end in
 * CheckDependencies, which needs the two complete. byName_ holds positions in entries_, so names
 * must be added in entry order and both must be cleared together. The queries rest on these checks
 * and do not repeat them.
 */
#include "platform/bundle/BundleManifest.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/BoundedJson.h"
#include "platform/bundle/BundleManifestBody.h"
#include "platform/bundle/ByteReader.h"
#include "platform/bundle/BundleFormat.h"
#include "platform/bundle/Ed25519.h"

namespace quill::platform {

using nlohmann::json;

bool BundleHash::IsZero() const {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

std::string BundleHash::ToHex() const { return platform::ToHex(bytes); }

std::optional<BundleHash> BundleHash::FromHex(std::string_view text) {
  auto raw = platform::FromHex(text, 16);
  if (!raw) return std::nullopt;
  BundleHash hash;
  // The copy has no bound of its own; it relies on FromHex giving no more than the 16 bytes asked
  // for.
  std::copy(raw->begin(), raw->end(), hash.bytes.begin());
  return hash;
}

BundleHash BundleHash::FromSha256(const Sha256Digest& digest) {
  BundleHash hash;
  std::copy_n(digest.begin(), hash.bytes.size(), hash.bytes.begin());
  return hash;
}

// Sixteen hex digits are the first 8 bytes of the base digest: a base starting 00 11 22 33 44 55
// 66 77 gives "x.assetbundle.0011223344556677.patch" for bundle "x.assetbundle". The ending keeps
// a whole and a frame patch from the same base apart.
std::string PatchFileName(std::string_view bundleName, const BundlePatch& patch) {
  return std::string(bundleName) + "." + platform::ToHex(patch.baseSha256).substr(0, 16) +
         (patch.format == PatchFormat::Frames ? ".frames.patch" : ".patch");
}

const BundlePatch* ManifestEntry::PatchFrom(uint64_t baseSize, const Sha256Digest& baseSha256) const {
  const BundlePatch* found = nullptr;
  for (const BundlePatch& patch : patches) {
    if (patch.baseSize != baseSize || patch.baseSha256 != baseSha256) continue;
    if (patch.format == PatchFormat::Frames) return &patch;
    // A whole patch is only remembered, as a frame patch from the same base may still follow. The
    // pointer returned leads into patches and is good until that vector changes.
    found = &patch;
  }
  return found;
}

namespace {

BundleError Bad(std::string message) {
  return MakeBundleError(BundleErrorKind::BadFormat, "manifest: " + std::move(message));
}

// Null stands both for a missing member and for one of another type. The pointer leads into
// `object` and must not outlive it.
const std::string* StringMember(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

std::optional<Sha256Digest> DigestMember(const json& object, const char* key) {
  const std::string* text = StringMember(object, key);
  auto raw = text ? platform::FromHex(*text, 32) : std::nullopt;
  if (!raw) return std::nullopt;
  Sha256Digest digest{};
  std::copy(raw->begin(), raw->end(), digest.begin());
  return digest;
}

std::optional<uint64_t> SizeMember(const json& object, const char* key) {
  auto it = object.find(key);
  // This also turns away negative numbers and fractions, so -1 cannot become a huge size.
  if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<uint64_t>();
}

// `member` ("patches" for whole patches, "frame_patches" for frame patches): [{"base_sha256",
// "base_size", "sha256", "size"}, ...], each base once. Readers that predate a member never look
// for it.
BundleStatus ParsePatches(const json& item, const char* member, PatchFormat format, ManifestEntry& entry) {
  auto patches = item.find(member);
  // A missing member means no patches of this format and is not an error.
  if (patches == item.end()) return {};
  if (!patches->is_array()) return Bad("bad patches of " + entry.name);
  // Repeats are looked for only from here on, among the patches this call adds. With two whole
  // patches already present, first is 2 and the frame patches are compared with each other alone,
  // so one base may appear once in each format.
  const size_t first = entry.patches.size();
  for (const json& patch : *patches) {
    if (!patch.is_object()) return Bad("bad patch of " + entry.name);
    auto sha = DigestMember(patch, "sha256");
    auto baseSha = DigestMember(patch, "base_sha256");
    auto size = SizeMember(patch, "size");
    auto baseSize = SizeMember(patch, "base_size");
    if (!sha || !baseSha || !size || !baseSize) return Bad("bad patch of " + entry.name);
    for (size_t i = first; i < entry.patches.size(); ++i) {
      if (entry.patches[i].baseSize == *baseSize && entry.patches[i].baseSha256 == *baseSha) {
        return Bad("patch base listed twice in " + entry.name);
      }
    }
    entry.patches.push_back(BundlePatch{*size, *sha, *baseSize, *baseSha, format});
  }
  return {};
}

// Checks what can be judged from one entry alone. Repeated names and unlisted dependencies need
// the whole list and are left to the caller.
BundleResult<ManifestEntry> ParseEntry(const json& item) {
  if (!item.is_object()) return Bad("bundle entry is not an object");
  ManifestEntry entry;
  const std::string* name = StringMember(item, "name");
  if (name == nullptr || !IsSafeRelativePath(*name)) return Bad("bundle name missing or unsafe");
  entry.name = *name;
  const std::string* hash = StringMember(item, "hash");
  const std::string* sha = StringMember(item, "sha256");
  auto parsedHash = hash ? BundleHash::FromHex(*hash) : std::nullopt;
  auto parsedSha = sha ? platform::FromHex(*sha, 32) : std::nullopt;
  if (!parsedHash || !parsedSha) return Bad("bad hash of " + entry.name);
  std::copy(parsedSha->begin(), parsedSha->end(), entry.sha256.begin());
  entry.hash = *parsedHash;
  // Both values are well-formed here but contradict each other, hence Corrupt and not BadFormat.
  if (!(BundleHash::FromSha256(entry.sha256) == entry.hash)) {
    return MakeBundleError(BundleErrorKind::Corrupt,
                           "manifest: hash of " + entry.name + " is not its SHA-256 prefix");
  }
  auto size = item.find("size");
  if (size == item.end() || !size->is_number_unsigned()) return Bad("bad size of " + entry.name);
  entry.size = size->get<uint64_t>();
  auto deps = item.find("dependencies");
  if (deps == item.end() || !deps->is_array()) return Bad("bad dependencies of " + entry.name);
  // Only the type is checked, since a dependency may name a bundle that comes later in the list.
  for (const json& dep : *deps) {
    if (!dep.is_string()) return Bad("bad dependency of " + entry.name);
    entry.dependencies.push_back(dep.get<std::string>());
  }
  // A missing variant and an empty string both leave entry.variant empty; a JSON null is refused,
  // because the member exists but is no string.
  if (item.contains("variant")) {
    const std::string* variant = StringMember(item, "variant");
    if (variant == nullptr || (!variant->empty() && !IsSafeNameComponent(*variant))) {
      return Bad("bad variant of " + entry.name);
    }
    entry.variant = *variant;
  }
  if (auto status = ParsePatches(item, "patches", PatchFormat::Whole, entry); !status) return status.Error();
  if (auto status = ParsePatches(item, "frame_patches", PatchFormat::Frames, entry); !status) return status.Error();
  return entry;
}

}  // namespace

BundleManifest::BundleManifest(std::string name, std::vector<uint8_t> stored)
    : Asset(std::move(name), kType), stored_(std::move(stored)) {}

BundleResult<std::shared_ptr<BundleManifest>> BundleManifest::Decode(
    std::string name, std::span<const uint8_t> stored) {
  try {
    // Passing a vector selects the overload below, which does the decoding.
    return Decode(std::move(name), std::vector<uint8_t>(stored.begin(), stored.end()));
  } catch (const std::exception& e) {  // no memory for the copy
    return MakeBundleError(BundleErrorKind::LimitExceeded, std::string("manifest: ") + e.what());
  }
}

BundleResult<std::shared_ptr<BundleManifest>> BundleManifest::Decode(std::string name, std::vector<uint8_t> stored) {
  try {
    auto manifest = std::make_shared<BundleManifest>(std::move(name), std::move(stored));
    // When parsing fails the half-filled object is dropped here, so callers never see one.
    if (auto status = manifest->Parse(); !status) return status.Error();
    return manifest;
  } catch (const std::exception& e) {  // allocation failure inside the JSON reader
    return MakeBundleError(BundleErrorKind::LimitExceeded, std::string("manifest: ") + e.what());
  }
}

BundleResult<ManifestEnvelope> BundleManifest::ReadEnvelope(std::span<const uint8_t> stored) {
  ByteReader in(stored);
  std::span<const uint8_t> magic;
  uint16_t version = 0;
  uint8_t kind = 0, reserved = 0;
  uint32_t bodySize = 0;
  // The reads follow the stored order and stop at the first that fails. Together they take 8 + 2 +
  // 1 + 1 + 4 = 16 bytes, which must stay equal to kHeaderSize, because SignedBytes finds the body
  // by that constant.
  if (!in.ReadBytes(8, magic) || !in.ReadU16(version) || !in.ReadU8(kind) ||
      !in.ReadU8(reserved) || !in.ReadU32(bodySize)) {
    return MakeBundleError(BundleErrorKind::Truncated, "manifest: header cut off");
  }
  if (std::memcmp(magic.data(), manifest_format::kMagic.data(), 8) != 0) return Bad("bad magic");
  if (version != manifest_format::kVersion) return Bad("unsupported version");
  // Checked after the cast-free read, so that the conversion below yields a named SignatureKind.
  if (reserved != 0 || kind > 1) return Bad("unknown signature kind");
  ManifestEnvelope envelope;
  envelope.kind = static_cast<SignatureKind>(kind);
  if (!in.ReadBytes(bodySize, envelope.body)) {
    return MakeBundleError(BundleErrorKind::Truncated, "manifest: body cut off");
  }
  // The rest must fit the signature exactly. With a body of 100 bytes a signed manifest is 16 +
  // 100 + 64 = 180 bytes long: 179 count as truncated and 181 as bad format.
  const size_t signatureSize = kind == 1 ? kEd25519SignatureSize : 0;
  if (in.Remaining() < signatureSize) {
    return MakeBundleError(BundleErrorKind::Truncated, "manifest: signature cut off");
  }
  if (in.Remaining() > signatureSize) return Bad("bytes after the signature");
  (void)in.ReadBytes(signatureSize, envelope.signature);
  return envelope;
}

BundleStatus BundleManifest::Parse() {
  // The envelope's spans point into stored_, which must therefore stay unchanged until parsing is
  // done.
  auto envelope = ReadEnvelope(stored_);
  if (!envelope) return envelope.Error();
  signatureKind_ = envelope->kind;
  // Kept so that SignedBytes and VerifySignature can locate body and signature later without
  // reading the header again.
  bodySize_ = envelope->body.size();
  const std::span<const uint8_t> body = envelope->body;
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  // 1. The body as the content pipeline writes it, read directly; any other form through the
  //    general JSON reader, which gives the reason for whatever it refuses.
  if (auto written = ReadWrittenManifestBody(text)) {
    module_ = std::move(written->module);
    resVersion_ = std::move(written->resVersion);
    appVersion_ = std::move(written->appVersion);
    entries_ = std::move(written->entries);
    // 2. Names listed once, dependencies on listed bundles. The names' slots are asked for a few
    //    names ahead: they lie all over the index.
    std::vector<uint64_t> hashes(entries_.size());
    // All hashes are computed first, because the prefetch below needs those of names not yet
    // added.
    for (size_t i = 0; i < entries_.size(); ++i) hashes[i] = NameIndex::Hash(entries_[i].name);
    byName_.Reset(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
      // With 20 entries and a look-ahead of 16, steps 0 to 3 ask for the slots of entries 16 to
      // 19; the later steps have nothing left to ask for.
      if (i + kLookAhead < hashes.size()) byName_.Prefetch(hashes[i + kLookAhead]);
      if (!byName_.Add(entries_[i].name, hashes[i], NameAt())) return Bad("bundle listed twice: " + entries_[i].name);
    }
    return CheckDependencies();
  }
  return ParseJson(text);
}

BundleStatus BundleManifest::ParseJson(std::string_view text) {
  std::string why = "not a JSON object";
  // A failed parse becomes a JSON null, so it and a body that is, say, an array meet the same
  // check below.
  json root = ParseBoundedJson(text, text.size(), &why).value_or(json());
  if (!root.is_object()) return Bad("body is " + why);
  auto format = root.find("format");
  if (format == root.end() || !format->is_number_unsigned() ||
      format->get<uint64_t>() != manifest_format::kBodyFormat) {
    return Bad("unsupported body format");
  }
  const std::string* module = StringMember(root, "module");
  if (module == nullptr || !IsSafeNameComponent(*module)) return Bad("module name missing or unsafe");
  module_ = *module;
  for (auto [key, into] : {std::pair{"res_version", &resVersion_}, std::pair{"app_version", &appVersion_}}) {
    // An absent version leaves its field empty. An empty text is refused further down, so an empty
    // field can only mean that the manifest does not say.
    if (!root.contains(key)) continue;
    const std::string* value = StringMember(root, key);
    if (value == nullptr || value->empty() || !IsSafeNameComponent(*value)) {
      return Bad(std::string(key) + " is no safe version text");
    }
    *into = *value;
  }
  auto bundles = root.find("bundles");
  if (bundles == root.end() || !bundles->is_array()) return Bad("no bundle list");
  entries_.reserve(bundles->size());
  byName_.Reset(bundles->size());
  for (const json& item : *bundles) {
    auto entry = ParseEntry(item);
    if (!entry) return entry.Error();
    // The name is added before the entry is stored: its position is the current size of entries_,
    // where push_back then puts it. Swapping the two steps or skipping an entry between them would
    // break that match.
    if (!byName_.Add(entry->name, NameAt())) return Bad("bundle listed twice: " + entry->name);
    entries_.push_back(std::move(*entry));
  }
  return CheckDependencies();
}

// Requires every name to be in byName_ already. Cycles pass: two bundles may depend on each other,
// but not on themselves.
BundleStatus BundleManifest::CheckDependencies() const {
  std::set<std::string_view> seen;
  for (const ManifestEntry& entry : entries_) {
    const auto& deps = entry.dependencies;
    // Looking back costs at most 0 + 1 + ... + 15 = 120 comparisons for a list of 16, and needs no
    // allocation.
    for (size_t i = 0; i < deps.size(); ++i) {
      // A repeat among a few is found by looking back; a long list keeps a set.
      const bool repeated = deps.size() <= kFewDependencies
                                ? std::find(deps.begin(), deps.begin() + static_cast<std::ptrdiff_t>(i), deps[i]) !=
                                      deps.begin() + static_cast<std::ptrdiff_t>(i)
                                : !seen.insert(deps[i]).second;
      if (deps[i] == entry.name || Find(deps[i]) == nullptr || repeated) {
        return Bad("bad dependency " + deps[i] + " of " + entry.name);
      }
    }
    // Repeats count within one bundle only; several bundles may share a dependency.
    seen.clear();
  }
  return {};
}

std::span<const uint8_t> BundleManifest::SignedBytes() const {
  // After ReleaseContent stored_ is empty, and this test gives an empty span where subspan would
  // reach past the end.
  if (stored_.size() < manifest_format::kHeaderSize + bodySize_) return {};
  return std::span<const uint8_t>(stored_).subspan(manifest_format::kHeaderSize, bodySize_);
}

BundleStatus BundleManifest::VerifySignature(std::span<const uint8_t> publicKey) const {
  // This comes before the signature is located, so a released manifest, whose kind is None, is
  // turned away here as well.
  if (signatureKind_ != SignatureKind::Ed25519) {
    return MakeBundleError(BundleErrorKind::Unsigned, "manifest carries no signature");
  }
  // Everything after the body is the signature; ReadEnvelope has already made sure that its length
  // is exact.
  auto signature =
      std::span<const uint8_t>(stored_).subspan(manifest_format::kHeaderSize + bodySize_);
  return VerifyEd25519(publicKey, SignedBytes(), signature);
}

// The pointer leads into entries_ and is good until the content is released.
const ManifestEntry* BundleManifest::Find(std::string_view bundleName) const {
  const size_t at = IndexOf(bundleName, NameIndex::Hash(bundleName));
  return at == NameIndex::npos ? nullptr : &entries_[at];
}

std::vector<std::string> BundleManifest::BundleNames() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const auto& entry : entries_) names.push_back(entry.name);
  return names;
}

BundleHash BundleManifest::HashOf(std::string_view bundleName) const {
  const ManifestEntry* entry = Find(bundleName);
  return entry ? entry->hash : BundleHash{};
}

// An empty list is the answer both for an unlisted name and for a bundle without dependencies.
std::vector<std::string> BundleManifest::DirectDependencies(std::string_view bundleName) const {
  const ManifestEntry* entry = Find(bundleName);
  return entry ? entry->dependencies : std::vector<std::string>{};
}

std::vector<std::string> BundleManifest::AllDependencies(std::string_view bundleName) const {
  std::vector<std::string> result;
  const ManifestEntry* start = Find(bundleName);
  if (start == nullptr) return result;
  // The start counts as seen, so a cycle leading back to it does not add it to the result. The
  // views refer to strings in entries_, which do not change here.
  std::set<std::string_view> seen{start->name};
  std::deque<const ManifestEntry*> pending{start};
  while (!pending.empty()) {
    const ManifestEntry* current = pending.front();
    pending.pop_front();
    // Taking from the front and adding at the back gives the breadth-first order. If A needs B and
    // C, B needs D, and C needs D and A, the result for A is B, C, D.
    for (const std::string& dep : current->dependencies) {
      if (!seen.insert(dep).second) continue;
      result.push_back(dep);
      pending.push_back(Find(dep));  // decoding guaranteed that every dependency is listed
    }
  }
  return result;
}

std::vector<std::string> BundleManifest::NamesWithVariant() const {
  std::vector<std::string> names;
  for (const auto& entry : entries_) {
    if (!entry.variant.empty()) names.push_back(entry.name);
  }
  return names;
}

// Ends the life of every pointer, reference content and view handed out earlier.
void BundleManifest::ReleaseContent() {
  entries_.clear();
  // Positions left in the index would point past the end of the emptied entries_.
  byName_.Clear();
  module_.clear();
  resVersion_.clear();
  appVersion_.clear();
  stored_.clear();
  // Clearing alone keeps the capacity; this asks for the memory to be given back.
  stored_.shrink_to_fit();
  // Reset together with stored_, so that SignedBytes gives nothing and VerifySignature answers
  // Unsigned.
  bodySize_ = 0;
  signatureKind_ = SignatureKind::None;
}

}  // namespace quill::platform
