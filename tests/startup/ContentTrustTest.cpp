// Host manifests are trusted only when signed with the configured key; bundles only when they are
// the bytes the manifest describes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "foundation/Logger.h"
#include "pack/SigningKey.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/bundle/DetachedSignature.h"
#include "platform/bundle/Digest.h"
#include "platform/bundle/ManifestWriter.h"
#include "assetbundles/ContentTrust.h"
#include "assetbundles/ManifestArrival.h"
#include "platform/Component.h"
#include "platform/Engine.h"

namespace quill {
namespace {

// The digest and size in Entry() come from this string, and the last bundle check hands the same
// string back, so it passes. No test here decodes it as a bundle, which is why plain text will do.
const std::string kBundleFile = "bytes of hall/lua.assetbundle";

// Returns a view, not a copy: the string must outlive the span, so a temporary may only be passed
// where the callee is done with the bytes by the end of the statement.
std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Describes kBundleFile as a manifest would. The hash is computed from the sha256 field, so that
// field has to be filled first.
platform::ManifestEntry Entry() {
  platform::ManifestEntry entry;
  entry.name = "hall/lua.assetbundle";
  entry.sha256 = platform::Sha256(AsBytes(kBundleFile));
  entry.hash = platform::BundleHash::FromSha256(entry.sha256);
  entry.size = kBundleFile.size();
  return entry;
}

// The file of a manifest bundle for `module` listing one bundle, signed by `key` when given;
// `tamper` changes the body after signing.
std::vector<uint8_t> ManifestFile(const pack::SigningKey* key, platform::ManifestVersions versions = {"1.0.1", "1.0.0"},
                                  const std::string& module = "Hall", bool tamper = false) {
  // The order matters: the signature is made over the body as encoded, and any tampering comes
  // afterwards, so a tampered file carries a well-formed signature that belongs to slightly
  // different bytes.
  auto body = platform::EncodeManifestBody(module, {Entry()}, versions);
  // Without a key the zero array only gives both arms of the conditional one type. It is not
  // written anywhere, because the next choice then takes the overload that stores no signature.
  const auto signature = key ? key->Sign(body) : std::array<uint8_t, 64>{};
  // Flipping the lowest bit always changes the byte and keeps the body's length, so the case is
  // refused over its signature and not over a size.
  if (tamper) body[body.size() - 3] ^= 1;
  const auto stored = key ? platform::EncodeManifestStored(body, signature) : platform::EncodeManifestStored(body);
  platform::BundleWriter writer;
  writer.Add(Manifest::assetName, platform::AssetType::Manifest, stored);
  return *writer.Finish();
}

// The same as a loaded Manifest, for the bundle checks.
Manifest HostManifest(const pack::SigningKey* key) {
  // Loads the manifest directly, without ContentTrust, so no signature is checked on this path and
  // a null key still gives a usable manifest. The decoded bundle stays in a local while the
  // manifest is loaded from it.
  auto bundle = platform::Bundle::Decode(ManifestFile(key));
  Manifest manifest("Hall");
  manifest.LoadFromAssetbundle(bundle->get());
  return manifest;
}

// Builds the settings from JSON in memory. An empty `publicKey` is how the tables below express
// that no key is configured.
platform::BuildSettings Settings(const std::string& publicKey, bool acceptUnsigned) {
  return platform::BuildSettings(nlohmann::json{
      {"update", {{"manifestPublicKey", publicKey}, {"acceptUnsignedManifests", acceptUnsigned}}}});
}

TEST(ContentTrustTest, AcceptsOnlyTheAnnouncedManifestSignedWithTheConfiguredKey) {
  auto key = pack::SigningKey::Generate();
  auto other = pack::SigningKey::Generate();
  ASSERT_TRUE(key && other);
  const std::string publicKey = key->PublicKeyHex();
  // In order: the module, the resource version the server list announced, the resource version now
  // running, and the application version of the shell. In a ManifestFile's versions the first is
  // the content's resource version and the second the application version it is built for.
  const ContentTrust::HostManifestWanted wanted{"Hall", "1.0.1", "1.0.0", "1.0.0"};
  const std::string garbage = "not a bundle at all";
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    platform::BuildSettings settings;
    ContentTrust::HostManifestWanted wanted;
    const char* refusal;  // part of the reason; null: accepted
  } cases[] = {
      {"signed with the key", ManifestFile(&*key), Settings(publicKey, false), wanted, nullptr},
      {"signed, without versions (older content)", ManifestFile(&*key, {}), Settings(publicKey, false), wanted, nullptr},
      {"signed with another key", ManifestFile(&*other), Settings(publicKey, false), wanted, "signature"},
      {"changed after signing", ManifestFile(&*key, {"1.0.1", "1.0.0"}, "Hall", true), Settings(publicKey, false),
       wanted, "signature"},
      {"unsigned", ManifestFile(nullptr), Settings(publicKey, false), wanted, "not signed"},
      {"unsigned, development setting", ManifestFile(nullptr), Settings(publicKey, true), wanted, nullptr},
      {"no key configured", ManifestFile(&*key), Settings("", false), wanted, "no usable public key"},
      {"no bundle", std::vector<uint8_t>(garbage.begin(), garbage.end()), Settings(publicKey, true), wanted, "bundle"},
      {"another module", ManifestFile(&*key, {"1.0.1", "1.0.0"}, "Game01"), Settings(publicKey, false), wanted,
       "module Game01"},
      {"the signed 1.0.0 served as 1.0.1", ManifestFile(&*key, {"1.0.0", "1.0.0"}), Settings(publicKey, false), wanted,
       "resource version 1.0.0, the server list announced 1.0.1"},
      {"older than the running version", ManifestFile(&*key, {"1.0.1", "1.0.0"}), Settings(publicKey, false),
       {"Hall", "1.0.1", "1.2.0", "1.0.0"}, "older than the running 1.2.0"},
      {"unversioned, announced older than running", ManifestFile(&*key, {}), Settings(publicKey, false),
       {"Hall", "0.9.9", "1.0.0", "1.0.0"}, "older"},
      // The application version the content is built for must be the running shell's.
      {"built for a newer shell", ManifestFile(&*key, {"1.0.1", "1.0.1"}), Settings(publicKey, false), wanted,
       "built for application version 1.0.1, this shell is 1.0.0"},
      {"built for an older shell", ManifestFile(&*key, {"1.0.1", "0.9.0"}), Settings(publicKey, false), wanted,
       "built for application version 0.9.0"},
      {"built for the same shell, fourth field", ManifestFile(&*key, {"1.0.1", "1.0.0.7"}), Settings(publicKey, false),
       wanted, nullptr},
      {"built for a shell of no comparable version", ManifestFile(&*key, {"1.0.1", "dev"}), Settings(publicKey, false),
       wanted, "built for application version dev"},
  };
  // The error list is emptied for each case, so a record left by an earlier refusal can't satisfy
  // a later one.
  for (const auto& c : cases) {
    LoggerInspection::Reset();
    std::string why;
    bool settled = false;
    // Both out parameters start in their accepted state: `why` empty and `settled` false. The
    // ContentTrust is a temporary that ends with this statement, while the manifest it returned is
    // still read below.
    const auto manifest = ContentTrust(c.settings).OpenHostManifest(c.file, c.wanted, &why, &settled);
    // Only a manifest for another shell is refused for good: the others may be a passing fault.
    EXPECT_EQ(settled, c.refusal != nullptr && std::string(c.refusal).find("built for") != std::string::npos)
        << c.name;
    if (c.refusal == nullptr) {
      // An assertion and not an expectation, since the next line dereferences the manifest. The
      // size read there has gone from Entry() through encoding, storing and decoding.
      ASSERT_TRUE(manifest) << c.name << ": " << why;
      EXPECT_EQ(manifest->Find("hall/lua.assetbundle")->size, kBundleFile.size()) << c.name;
    } else {
      EXPECT_FALSE(manifest) << c.name;
      EXPECT_FALSE(why.empty()) << c.name;  // the player's words
      // Must stop the test when the list is empty, because back() on an empty list is undefined.
      // The list holds the technical reason, matched against the table; `why` is only required to
      // say something.
      ASSERT_FALSE(LoggerInspection::ErrorList().empty()) << c.name;
      const std::string& record = LoggerInspection::ErrorList().back();
      EXPECT_NE(record.find("host manifest refused: "), std::string::npos) << c.name << ": " << record;
      EXPECT_NE(record.find(c.refusal), std::string::npos) << c.name << ": " << record;
    }
  }
  LoggerInspection::Reset();
}

TEST(ContentTrustTest, ServiceListsNeedADetachedSignatureOfTheirPathWhenAKeyIsConfigured) {
  auto key = pack::SigningKey::Generate();
  auto other = pack::SigningKey::Generate();
  ASSERT_TRUE(key && other);
  const std::string path = "version/version_android_1.0.0.json";
  const std::string list = R"({"res_version":"1.0.1"})";
  // The signed message covers the path together with the bytes. Taking both as parameters lets a
  // case sign one path or list and serve another, which is how the wrong path and changed list
  // cases arise.
  const auto sign = [&](const pack::SigningKey& by, const std::string& signedPath, const std::string& file) {
    return platform::FormatDetachedSignature(by.Sign(platform::DetachedSignatureMessage(signedPath, AsBytes(file))));
  };
  // `named` decides how a signature that doesn't verify is explained. The same signature by the
  // other key is blamed on the key when it was named for the bytes, but on other bytes when it lay
  // beside the list, since there the two files may have been replaced at different moments.
  struct Case {
    const char* name;
    std::optional<std::string> signature;
    bool named;  // it came from the name made of the list's digest, not from "<list>.sig"
    std::string publicKey;
    std::string served;
    const char* refusal;  // part of the record; null: accepted
  } cases[] = {
      {"signed, named for the bytes", sign(*key, path, list), true, key->PublicKeyHex(), list, nullptr},
      {"signed, beside the list", sign(*key, path, list), false, key->PublicKeyHex(), list, nullptr},
      {"no signature", std::nullopt, false, key->PublicKeyHex(), list, "it is not signed: "},
      {"named for the bytes, by another key", sign(*other, path, list), true, key->PublicKeyHex(), list,
       "is named for these bytes but was not made with the build settings' key"},
      {"beside, by another key", sign(*other, path, list), false, key->PublicKeyHex(), list,
       "is for other bytes of version_android_1.0.0.json"},
      {"signed for another path", sign(*key, "version/version_android_0.9.0.json", list), false, key->PublicKeyHex(),
       list, "is for other bytes"},
      {"list changed", sign(*key, path, list), false, key->PublicKeyHex(), R"({"res_version":"1.0.2"})",
       "the list and its signature are out of step"},
      {"signature file of garbage", std::string("<html>not found</html>"), false, key->PublicKeyHex(), list,
       "holds no signature"},
      {"no key configured, unsigned", std::nullopt, false, "", list, nullptr},
  };
  for (const auto& c : cases) {
    LoggerInspection::Reset();
    const ContentTrust trust(Settings(c.publicKey, false));
    // "<digest>" is literal text, not a computed digest, and the named case is still accepted: the
    // flag, not the spelling of the path, tells how the signature was found. The last member says
    // why there is no signature, so it is empty when there is one.
    const ContentTrust::ServiceSignature signature{c.signature, path + (c.named ? ".<digest>.sig" : ".sig"), c.named,
                                                   c.signature ? "" : "HTTP 404"};
    std::string why;
    // With no key configured an unsigned list is accepted, and without an error record. This
    // differs from host manifests, which are refused when there is no usable key.
    EXPECT_EQ(trust.AcceptServiceFile(path, AsBytes(c.served), signature, &why), c.refusal == nullptr) << c.name;
    if (c.refusal == nullptr) {
      EXPECT_TRUE(LoggerInspection::ErrorList().empty()) << c.name;
      continue;
    }
    // Exactly one record: a refusal must not be reported twice, and front() below needs an
    // element.
    ASSERT_EQ(LoggerInspection::ErrorList().size(), 1u) << c.name;
    const std::string& record = LoggerInspection::ErrorList().front();
    EXPECT_NE(record.find(path + " refused: "), std::string::npos) << c.name << ": " << record;
    EXPECT_NE(record.find(c.refusal), std::string::npos) << c.name << ": " << record;
    EXPECT_EQ(record.find("manifest signature"), std::string::npos) << c.name << ": " << record;  // a list is no manifest
    EXPECT_NE(why.find("version_android_1.0.0"), std::string::npos) << c.name << ": " << why;  // the file, named
  }
  LoggerInspection::Reset();
}

TEST(ContentTrustTest, AContentNamedSignatureTakesTheFileNameWithoutExtensionAndTheBytesHash) {
  // SHA-256 of no bytes begins e3b0c44298fc1c14.
  struct Case {
    const char* path;
    const char* named;
  } cases[] = {
      {"version/version_android_1.0.0.json", "version/version_android_1.0.0.e3b0c44298fc1c14.sig"},
      {"http://cdn.test/Android/Hall/1.0.1/assetbundls_size.bytes",
       "http://cdn.test/Android/Hall/1.0.1/assetbundls_size.e3b0c44298fc1c14.sig"},
      {"lists.v2/list", "lists.v2/list.e3b0c44298fc1c14.sig"},
  };
  // The empty span stands for a file of no bytes. The name takes the first 16 hex digits of the
  // digest. Only the last extension of the file name is dropped, so "1.0.0.json" keeps "1.0.0",
  // and the dot in the folder "lists.v2" is not taken for an extension.
  for (const auto& c : cases) EXPECT_EQ(platform::ContentNamedSignaturePath(c.path, {}), c.named);
}

TEST(ContentTrustTest, OnlyDottedNumbersHaveAnOrder) {
  // Fields compare as numbers, so 1.0.10 is newer than 1.0.9, and a missing field counts as zero,
  // so 1.2 equals 1.2.0. If either side isn't made of dotted numbers the answer is false: "1..0"
  // is not older than 2.0.0 although it starts with a smaller number.
  struct Case {
    const char* candidate;
    const char* running;
    bool older;
  } cases[] = {
      {"1.0.0", "1.0.1", true},  {"1.0.1", "1.0.0", false}, {"1.0.10", "1.0.9", false},
      {"1.2", "1.2.0", false},   {"1.1", "1.2.0", true},    {"1.0.0", "1.0.0", false},
      {"beta", "1.0.0", false},  {"1.0.0", "", false},      {"1..0", "2.0.0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContentTrust::IsOlderVersion(c.candidate, c.running), c.older) << c.candidate << " < " << c.running;
  }
}

// The same cases in memory (a download) and on disk (a stored bundle, read in pieces by a
// writer), with the same reasons. The bundle spans many of the writer's pieces.
TEST(ContentTrustTest, ABundleMustBeTheBytesTheManifestDescribes) {
  // The length, 1048581, is odd, so reading in pieces of any even size ends with a partial piece.
  std::string bundle(1024 * 1024 + 5, '\0');
  // The pattern repeats every 253 bytes, as 7 and 253 share no factor. That doesn't line up with
  // pieces of a power of two, so a piece read twice or out of order would change the digest.
  for (size_t i = 0; i < bundle.size(); ++i) bundle[i] = static_cast<char>(i * 7 % 253);
  platform::ManifestEntry listed;
  listed.name = "hall/lua.assetbundle";
  listed.sha256 = platform::Sha256(AsBytes(bundle));
  listed.size = bundle.size();
  std::string flipped = bundle;
  // The changed byte lies near the end and the size stays the same, so only a digest that reaches
  // the last bytes can notice it.
  flipped[flipped.size() - 2] ^= 1;
  const std::string size = std::to_string(bundle.size());
  // An empty `reason` means the check passes. The longer and empty contents differ in digest too,
  // yet the expected reason is the size, so the size has to be judged first.
  const struct Case {
    const char* name;
    const platform::ManifestEntry* entry;
    std::string contents;
    std::string reason;
  } cases[] = {
      {"sound", &listed, bundle, ""},
      {"flipped", &listed, flipped, "SHA-256 differs from the staged manifest's"},
      {"longer", &listed, bundle + "x",
       "size " + std::to_string(bundle.size() + 1) + " differs from the staged manifest's " + size},
      {"empty", &listed, "", "size 0 differs from the staged manifest's " + size},
      {"unlisted", nullptr, bundle, "the bundle is not in the staged manifest"},
  };
  // The process id keeps test processes running at the same time out of each other's files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("quill-trust-" + std::to_string(static_cast<long>(getpid())));
  std::filesystem::create_directories(dir);
  BackgroundWriter writer(2);
  for (const Case& c : cases) {
    // The second argument is the manifest's name as it appears in the reasons, so these say
    // "staged manifest" where the check made from a Manifest below says "host manifest".
    const auto inMemory = ContentTrust::BundleCheck(c.entry, "staged manifest");
    EXPECT_EQ(inMemory(c.contents), c.reason) << c.name;
    const std::string path = (dir / c.name).string();
    // The stream is a temporary, so the file is flushed and closed by the end of this line, before
    // the writer opens it. Binary mode keeps the bytes as they are. The case's name is the file
    // name, so it must be valid as one.
    std::ofstream(path, std::ios::binary) << c.contents;
    const auto ticket = writer.SubmitCheck(path, ContentTrust::BundleFileCheck(c.entry, "staged manifest"));
    while (!ticket->IsDone()) std::this_thread::yield();
    EXPECT_EQ(ticket->Error(), c.reason) << c.name;
  }
  // Each ticket was waited for in the loop, so no check is still reading from the folder.
  std::filesystem::remove_all(dir);
}

// A check names its manifest's entry by the bundle's name, and keeps its own copy of it, so it may
// run after the manifest is gone.
TEST(ContentTrustTest, ABundleCheckOutlivesItsManifest) {
  auto manifest = std::make_unique<Manifest>(HostManifest(nullptr));
  const auto check = ContentTrust::BundleCheck(manifest.get(), "hall/lua.assetbundle");
  // Asking for a bundle that isn't listed is no error here; the refusal comes when the check runs.
  const auto unlisted = ContentTrust::BundleCheck(manifest.get(), "hall/other.assetbundle");
  manifest.reset();  // the checks run later, on a writer thread, with their own copy
  EXPECT_EQ(check(kBundleFile), "");
  EXPECT_EQ(unlisted(kBundleFile), "the bundle is not in the host manifest");
}

}  // namespace
}  // namespace quill

namespace quill {
namespace {

// A host manifest of the lua bundle and `fillers` more, larger than what is opened on the
// caller's thread; `tamper` changes its body after signing.
std::vector<uint8_t> LargeManifestFile(const pack::SigningKey& key, int fillers, bool tamper = false) {
  // The lua bundle goes first and the fillers follow in number order; the tests below rely on that
  // order when they look at the first change. Fillers differ from it in name only.
  std::vector<platform::ManifestEntry> entries = {Entry()};
  for (int i = 0; i < fillers; ++i) {
    platform::ManifestEntry filler = Entry();
    filler.name = "hall/filler" + std::to_string(i) + ".assetbundle";
    entries.push_back(filler);
  }
  auto body = platform::EncodeManifestBody("Hall", entries, {"1.0.1", "1.0.0"});
  const auto signature = key.Sign(body);
  if (tamper) body[body.size() / 2] ^= 1;
  platform::BundleWriter writer;
  writer.Add(Manifest::assetName, platform::AssetType::Manifest, platform::EncodeManifestStored(body, signature));
  auto file = *writer.Finish();
  // Guards the premise of the test below: a manifest small enough to be opened on the caller's
  // thread would not wait for the writer at all.
  EXPECT_GT(file.size(), kInlineManifestBytes);
  return file;
}

// A large host manifest is checked, decoded and compared on a writer's thread: frames go on
// while that thread is busy, and what it found reaches the routine's caller, a refusal's error
// record included.
TEST(ContentTrustTest, AnArrivedManifestIsOpenedOffTheMainThread) {
  auto key = pack::SigningKey::Generate();
  ASSERT_TRUE(key);
  const ContentTrust trust(Settings(key->PublicKeyHex(), false));
  const ContentTrust::HostManifestWanted wanted{"Hall", "1.0.1", "1.0.0", "1.0.0"};
  platform::Engine engine;
  // Routines are started on a component, so an empty one is enough to run them.
  struct Owner : platform::Component {};
  auto* owner = engine.GetScene().CreateObject("Owner")->AddComponent<Owner>();
  BackgroundWriter writer(1);
  // The file is copied into the routine, but `local` and `arrived` are passed as pointers and must
  // stay alive until the routine is done.
  const auto open = [&](const std::vector<uint8_t>& file, const Manifest* local, ArrivedManifest* arrived) {
    return owner->StartRoutine(
        OpenArrivedManifest(writer, trust, std::string(file.begin(), file.end()), wanted, local, arrived));
  };
  // The deadline turns a routine that never ends into a failure instead of a hang. A failed
  // assertion in here leaves only the lambda, so the callers check the result themselves.
  const auto finish = [&](const platform::RoutineHandle& handle) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!handle.IsDone() && std::chrono::steady_clock::now() < deadline) engine.RunFrame();
    ASSERT_TRUE(handle.IsDone());
  };
  const std::vector<uint8_t> file = LargeManifestFile(*key, 2000);
  // 1. The writer's one thread held up: frames run, the routine waits.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Submitted before the manifest, so it occupies the only thread first. The shared future is
  // captured by value, which keeps the lambda copyable and lets it hold the state it waits on.
  writer.SubmitWork([released] {
    released.wait();
    return std::string();
  });
  ArrivedManifest arrived;
  const platform::RoutineHandle waiting = open(file, nullptr, &arrived);
  for (int frame = 0; frame < 3; ++frame) engine.RunFrame();
  EXPECT_FALSE(waiting.IsDone());
  // Has to come before finish(), which would otherwise run frames until its deadline while the
  // writer's thread stays blocked.
  release.set_value();
  finish(waiting);
  ASSERT_TRUE(arrived.manifest) << arrived.why;
  EXPECT_EQ(arrived.bytes, file);
  ASSERT_EQ(arrived.changes.size(), 2001u);  // nothing local: all of it
  EXPECT_EQ(arrived.changes[0], "hall/lua.assetbundle");
  // 2. Against a local manifest that holds the lua bundle already: the others.
  const Manifest local = HostManifest(&*key);
  ArrivedManifest again;
  finish(open(file, &local, &again));
  ASSERT_TRUE(again.manifest);
  // 2001 listed less the lua bundle, whose entry is the same in both manifests, leaves the 2000
  // fillers.
  ASSERT_EQ(again.changes.size(), 2000u);
  EXPECT_EQ(again.changes[0], "hall/filler0.assetbundle");
  // 3. Refused: no manifest, no bytes, the reason, and the record in the error list.
  LoggerInspection::Reset();
  ArrivedManifest refused;
  // The local manifest is given here as well, so the empty `changes` comes from the refusal and
  // not from having nothing to compare with.
  finish(open(LargeManifestFile(*key, 2000, /*tamper=*/true), &local, &refused));
  EXPECT_FALSE(refused.manifest);
  EXPECT_TRUE(refused.bytes.empty() && refused.changes.empty());
  // The caller gets this general wording, while the error list gets the exact cause, checked
  // below.
  EXPECT_EQ(refused.why, "the host manifest is not signed with a trusted key");
  ASSERT_EQ(LoggerInspection::ErrorList().size(), 1u);
  EXPECT_NE(LoggerInspection::ErrorList()[0].find("host manifest refused: its signature does not verify"),
            std::string::npos);
  LoggerInspection::Reset();
}

}  // namespace
}  // namespace quill
