/*
 * Decides whether bytes fetched from the update service may be used, and says why when they may
 * not. A host manifest has to pass its signature, decoding, bundle name, module and version checks
 * in that order, while a list file passes on a detached signature by the same key. Both report
 * through Refuse, which logs the technical detail and gives the caller plain words. Bundle checks
 * need no key: they copy the size and digest a manifest lists into a function that a writer calls
 * later.
 */
#include "assetbundles/ContentTrust.h"

#include <array>
#include <cctype>
#include <charconv>
#include <vector>

#include "foundation/GameUtility.h"
#include "foundation/Logger.h"
#include "platform/Log.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/DetachedSignature.h"
#include "platform/bundle/Digest.h"
#include "platform/bundle/Ed25519.h"

namespace quill {

namespace {

// Puts the refusal with its technical `detail` on the console and in the error report, and hands
// the caller `reason` in plain words; null for the caller to return.
std::nullptr_t Refuse(const std::string& what, const std::string& detail, const std::string& reason,
                      std::string* why) {
  const std::string text = what + " refused: " + detail;
  platform::LogWarning(text);
  Logger::LogError(text);
  // Written only on a refusal, so after a success the caller's string still holds whatever it held
  // before.
  if (why != nullptr) *why = reason;
  return nullptr;
}

// The last component of a path or address.
std::string FileName(std::string_view path) {
  // Without a slash the whole text is the name; "lists/size.txt" gives "size.txt".
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Splits a dotted version into numbers, "1.0.12" into {1, 0, 12}. The form is strict: an empty
// field (also from an empty text or a trailing dot), a sign, a space or a number too large for 64
// bits makes the whole version nullopt.
std::optional<std::vector<uint64_t>> VersionFields(std::string_view version) {
  std::vector<uint64_t> fields;
  for (;;) {
    const size_t dot = version.find('.');
    const std::string_view field = version.substr(0, dot);
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // from_chars stops quietly at the first character that is no digit, so the end must be
    // compared too; otherwise "12b" would pass as 12.
    if (field.empty() || error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    fields.push_back(value);
    if (dot == std::string_view::npos) return fields;
    version.remove_prefix(dot + 1);
  }
}

// The first three fields of an application version as numbers (surrounding white space of a field
// allowed, as the version stamps are read untrimmed); nullopt when there are fewer or one is no
// number.
std::optional<std::array<int64_t, 3>> ApplicationVersionKey(std::string_view version) {
  // More lenient than VersionFields: " 1.02.3 .7" gives {1, 2, 3}, since spaces and leading zeros
  // do not count and whatever follows the third field is never looked at.
  std::array<int64_t, 3> key{};
  for (size_t i = 0; i < key.size(); ++i) {
    const size_t dot = version.find('.');
    // The first two fields must each be followed by a dot; only the third may end the text.
    if (i < key.size() - 1 && dot == std::string_view::npos) return std::nullopt;
    std::string_view field = version.substr(0, dot);
    while (!field.empty() && std::isspace(static_cast<unsigned char>(field.front()))) field.remove_prefix(1);
    while (!field.empty() && std::isspace(static_cast<unsigned char>(field.back()))) field.remove_suffix(1);
    // from_chars takes a minus sign but no plus, so a leading plus is dropped by hand.
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), key[i]);
    if (field.empty() || error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    version.remove_prefix(dot == std::string_view::npos ? version.size() : dot + 1);
  }
  return key;
}

}  // namespace

// The settings are read once, here. Afterwards the object is just a string and a flag that its
// methods only read, which lets OpenArrivedManifest hand a copy of it to a writer's thread.
ContentTrust::ContentTrust(const platform::BuildSettings& settings)
    : publicKeyHex_(settings.GetString("update.manifestPublicKey")),
      acceptUnsigned_(settings.GetBool("update.acceptUnsignedManifests")) {}

std::shared_ptr<platform::BundleManifest> ContentTrust::OpenHostManifest(
    std::span<const uint8_t> bundleFile, const HostManifestWanted& wanted, std::string* why, bool* settled) const {
  const std::string what = "host manifest";
  const auto refuse = [&](const std::string& detail, const std::string& reason) {
    return Refuse(what, detail, reason, why);
  };
  const std::string unreadable = "the host manifest from the update service is not a bundle";
  // 1. The manifest asset's raw bytes, found through the bundle's index.
  auto bundle = platform::Bundle::Decode(bundleFile);
  if (!bundle) return refuse(bundle.Error().ToString(), unreadable);
  const platform::AssetEntry* entry = (*bundle)->Find(platform::kManifestAssetName);
  if (entry == nullptr || entry->type != platform::AssetType::Manifest) {
    return refuse("the bundle holds no manifest", unreadable);
  }
  // The signature step works on the payload exactly as it is stored, so a compressed manifest is
  // refused rather than unpacked before anything has vouched for it.
  if (entry->compression != platform::Compression::None) {
    return refuse("the manifest is stored compressed", unreadable);
  }
  auto stored = (*bundle)->ReadPayload(platform::kManifestAssetName);
  if (!stored) return refuse(stored.Error().ToString(), unreadable);
  // 2. The signature over the raw manifest bytes, before anything reads them.
  auto envelope = platform::BundleManifest::ReadEnvelope(*stored);
  if (!envelope) return refuse(envelope.Error().ToString(), "the host manifest cannot be read");
  // The development setting excuses only a manifest with no signature at all. One that carries a
  // signature must verify even when unsigned ones are accepted.
  if (envelope->kind == platform::SignatureKind::None) {
    if (!acceptUnsigned_) return refuse("it is not signed", "the host manifest is not signed");
  } else {
    const auto key = platform::ParseEd25519PublicKey(publicKeyHex_);
    // A missing or malformed key refuses a signed manifest; it does not turn the check off.
    if (!key) {
      return refuse("no usable public key in the build settings",
                    "the build settings hold no key to check the host manifest (update.manifestPublicKey)");
    }
    if (auto verified = platform::VerifyEd25519(*key, envelope->body, envelope->signature); !verified) {
      return refuse("its signature does not verify with the build settings' key (update.manifestPublicKey): it "
                    "was made with another key, or the manifest was changed after signing",
                    "the host manifest is not signed with a trusted key");
    }
  }
  // 3. Only a trusted manifest is decoded; then it must be the one asked for.
  auto manifest = platform::BundleManifest::Decode(std::string(platform::kManifestAssetName), std::move(*stored));
  if (!manifest) {
    // The plain reason is chosen by finding the word "unsafe" in the decoder's message, so
    // rewording that message changes what the caller is told, though not the refusal.
    const bool unsafe = manifest.Error().message.find("unsafe") != std::string::npos;
    return refuse(manifest.Error().ToString(), unsafe ? "the host manifest names a bundle outside its folder"
                                                      : "the host manifest cannot be read");
  }
  const platform::BundleManifest& m = **manifest;
  // One bad name refuses the whole manifest, not just that entry.
  for (const auto& listed : m.Entries()) {
    if (!GameUtility::IsSafeRelativePath(listed.name)) {
      return refuse("unsafe bundle name \"" + listed.name + "\"", "the host manifest names a bundle outside its folder");
    }
  }
  if (m.Module() != wanted.module) {
    return refuse("it is the manifest of module " + m.Module() + ", not " + wanted.module,
                  "the update service sent the manifest of another module");
  }
  // A manifest without a resource version passes here, and the announced version stands in for it
  // in the comparison below.
  if (!m.ResVersion().empty() && m.ResVersion() != wanted.resVersion) {
    return refuse("it is resource version " + m.ResVersion() + ", the server list announced " + wanted.resVersion,
                  "the update service sent the manifest of another version");
  }
  // A version that is present equals the announced one by now, so the message can name
  // wanted.resVersion in both cases. Running 1.0.10 and offered 1.0.9 is refused, as 9 is less
  // than 10; an equal version passes.
  if (IsOlderVersion(m.ResVersion().empty() ? wanted.resVersion : m.ResVersion(), wanted.runningResVersion)) {
    return refuse("resource version " + wanted.resVersion + " is older than the running " + wanted.runningResVersion,
                  "the update service offers older content than the device runs");
  }
  // 4. Content built for another shell never installs: scripts for a newer one may call what this
  //    shell lacks. The publisher signed it as it is, so asking again cannot help.
  if (!m.AppVersion().empty() && !IsSameApplicationVersion(m.AppVersion(), wanted.appVersion)) {
    // This is the only place that writes the flag, and it is never cleared, so the caller has to
    // start it at false, as ArrivedManifest does.
    if (settled != nullptr) *settled = true;
    // An unknown shell version matches no stamped manifest: it has no numeric key, and its empty
    // text differs from the stamp.
    const std::string shell = wanted.appVersion.empty() ? "of unknown version" : wanted.appVersion;
    return refuse("resource version " + wanted.resVersion + " is built for application version " +
                      m.AppVersion() + ", this shell is " + shell,
                  "the update service offers " + wanted.module + " " + wanted.resVersion +
                      ", which is built for application version " + m.AppVersion() + ", not this one (" + shell +
                      ")");
  }
  return *manifest;
}

bool ContentTrust::AcceptServiceFile(std::string_view servicePath, std::span<const uint8_t> file,
                                     const ServiceSignature& signature, std::string* why) const {
  // Only the presence of a key decides here; the setting for unsigned manifests has no say over
  // the service's lists.
  if (!SignaturesRequired()) return true;
  const std::string what(servicePath);
  const std::string name = FileName(servicePath);
  const std::string signatureName = FileName(signature.file);
  const auto refuse = [&](const std::string& detail, const std::string& reason) {
    // Refuse returns null every time, so this comparison is always false and turns the refusal
    // into the bool this method returns.
    return Refuse(what, detail, reason, why) != nullptr;
  };
  // 1. A signature there is.
  if (!signature.text) {
    return refuse("it is not signed: " + signature.file + " answer " + signature.answer,
                  "the update service's " + name + " is not signed (its signature files answer " +
                      signature.answer + ")");
  }
  const auto parsed = platform::ParseDetachedSignature(*signature.text);
  if (!parsed) {
    return refuse("its signature file " + signature.file + " holds no signature (128 hex characters)",
                  "the update service's signature file " + signatureName + " for " + name + " is damaged");
  }
  const auto key = platform::ParseEd25519PublicKey(publicKeyHex_);
  // Reached when a key is configured but does not parse. The list is then refused, since
  // SignaturesRequired looks only at whether the key text is empty.
  if (!key) {
    return refuse("no usable public key in the build settings",
                  "the build settings hold no key to check the update service (update.manifestPublicKey)");
  }
  // 2. It verifies, or why not: a signature named by these very bytes was made with another key;
  //    one beside the list signs other bytes (a copy out of step with it) or is by another key.
  if (platform::VerifyEd25519(*key, platform::DetachedSignatureMessage(servicePath, file), *parsed)) return true;
  // The verification has already failed and both paths refuse; the flag only selects which cause
  // is reported.
  if (signature.namedForBytes) {
    return refuse("its signature " + signature.file +
                      " is named for these bytes but was not made with the build settings' key "
                      "(update.manifestPublicKey)",
                  "the update service's " + name + " is signed with a key this build does not trust");
  }
  return refuse("its signature " + signature.file + " is for other bytes of " + name +
                    " (the list and its signature are out of step, as when a cache keeps an older copy of "
                    "one) or was made with another key than the build settings' (update.manifestPublicKey)",
                "the update service's " + name + " does not match its signature " + signatureName);
}

bool ContentTrust::IsSameApplicationVersion(std::string_view built, std::string_view running) {
  const auto a = ApplicationVersionKey(built);
  const auto b = ApplicationVersionKey(running);
  // If either side lacks three numeric fields, the texts must be identical: "1.2" does not match
  // "1.2.0", although "1.2.0" matches "1.02.0".
  if (!a || !b) return built == running;
  return *a == *b;
}

namespace {

// No manifest, one that is not loaded and a name it does not list all come out as null, which the
// checks below turn into a refusal.
const platform::ManifestEntry* EntryOf(const Manifest* manifest, const std::string& bundleName) {
  if (!manifest || !manifest->assetbundleManifest()) return nullptr;
  return manifest->assetbundleManifest()->Find(bundleName);
}

// The wording helpers are shared by the in-memory and the on-disk check, so the same fault reads
// the same from both.
std::string NotListed(std::string_view whose) { return "the bundle is not in the " + std::string(whose); }

std::string SizeDiffers(uint64_t size, uint64_t listed, std::string_view whose) {
  return "size " + std::to_string(size) + " differs from the " + std::string(whose) + "'s " + std::to_string(listed);
}

std::string DigestDiffers(std::string_view whose) { return "SHA-256 differs from the " + std::string(whose) + "'s"; }

}  // namespace

BackgroundWriter::Check ContentTrust::BundleCheck(const Manifest* manifest,
                                                 const std::string& bundleName) {
  return BundleCheck(EntryOf(manifest, bundleName));
}

BackgroundWriter::Check ContentTrust::BundleCheck(const platform::ManifestEntry* entry,
                                                 std::string_view whose) {
  if (entry == nullptr) {
    // A missing entry still yields a callable check; the refusal appears only when it runs. The
    // name is copied into a string because the view may not live that long.
    return [whose = std::string(whose)](std::string_view) { return NotListed(whose); };
  }
  return [size = entry->size, sha256 = entry->sha256,
          whose = std::string(whose)](std::string_view contents) -> std::string {
    // Comparing sizes first costs nothing and spares hashing contents that cannot match.
    if (contents.size() != size) return SizeDiffers(contents.size(), size, whose);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(contents.data()),
                                         contents.size());
    if (platform::Sha256(bytes) != sha256) return DigestDiffers(whose);
    // An empty string means the check passed; any other text is the reason it did not.
    return {};
  };
}

BackgroundWriter::FileCheck ContentTrust::BundleFileCheck(const Manifest* manifest, const std::string& bundleName) {
  return BundleFileCheck(EntryOf(manifest, bundleName));
}

BackgroundWriter::FileCheck ContentTrust::BundleFileCheck(const platform::ManifestEntry* entry,
                                                         std::string_view whose) {
  if (entry == nullptr) {
    return [whose = std::string(whose)](FilePieces&) { return NotListed(whose); };
  }
  return [size = entry->size, sha256 = entry->sha256, whose = std::string(whose)](FilePieces& file) -> std::string {
    // 1. The size on disk, before any reading.
    if (file.Size() != size) return SizeDiffers(file.Size(), size, whose);
    // 2. The digest of what is read, which must also be the listed size (the file may change
    //    while it is read).
    platform::Sha256Stream digest;
    // Counts what was really read. If a file listed and sized at 1000 bytes is cut to 600 during
    // reading, the loop ends with 600 and the size is reported instead of a digest mismatch.
    uint64_t read = 0;
    for (auto piece = file.Next(); !piece.empty(); piece = file.Next()) {
      digest.Add(piece);
      read += piece.size();
    }
    if (read != size) return SizeDiffers(read, size, whose);
    if (digest.Finish() != sha256) return DigestDiffers(whose);
    return {};
  };
}

bool ContentTrust::IsOlderVersion(std::string_view candidate, std::string_view running) {
  auto a = VersionFields(candidate);
  auto b = VersionFields(running);
  // Without an order between the two, the answer is false, so OpenHostManifest does not refuse on
  // age.
  if (!a || !b) return false;
  const size_t n = std::max(a->size(), b->size());
  // Vectors compare field by field, but a shorter one that is a prefix counts as less. Padding
  // with zeros prevents that: "1.2" becomes {1, 2, 0} and is not older than "1.2.0", while "1.9"
  // is still older than "1.10".
  a->resize(n, 0);
  b->resize(n, 0);
  return *a < *b;
}

}  // namespace quill
