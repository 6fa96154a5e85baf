/*
 * Checks a package and the server content meant for it, and gathers the findings in one report.
 * Run first reads the package's application version and key settings, which the later checks
 * depend on, then checks the packaged modules, the server list and each version that list names.
 * CheckContent serves both sides: it reads a folder's manifest and compares the bundles with it,
 * and for server content it also checks identity, patches and the size list. Most failures are
 * recorded and the run goes on; it ends early only when the package's settings or the server list
 * cannot be used.
 */
#include "pack/Verify.h"

#include <lua.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "assetbundles/BundleNaming.h"
#include "assetbundles/ServiceLimits.h"
#include "pack/PackFiles.h"
#include "pack/Publishing.h"
#include "pack/ServiceFiles.h"
#include "pack/ServerList.h"
#include "pack/VerifyPatches.h"
#include "platform/BoundedJson.h"
#include "platform/BuildSettings.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleManifest.h"
#include "platform/bundle/DetachedSignature.h"
#include "platform/bundle/Digest.h"
#include "platform/bundle/Ed25519.h"

namespace quill::pack {

namespace fs = std::filesystem;
using platform::BundleManifest;

namespace {

const std::string kHall(AssetsHallFolderName);
const std::string kHallFolder = kHall + "_AB";

// Carries the report and the package's settings through one run. A check reports through Fail and
// Pass, so its return value only tells the caller whether it makes sense to go on.
class Verifier {
 public:
  explicit Verifier(const VerifyOptions& options) : options_(options) {}

  VerifyReport Run() {
    // Has to come first: it fills appVersion_, key_ and acceptUnsigned_, which decide where the
    // server list is looked for and what must be signed.
    if (!ReadPackage()) return report_;
    CheckPackage();
    auto list = CheckServerList();
    if (!list) return report_;
    std::vector<std::string> versions;
    if (auto v = list->find("res_version"); v != list->end() && v->is_string())
      versions.push_back(v->get<std::string>());
    if (versions.empty()) Fail("the server list names no res_version");
    if (const auto rollout = RolloutIn(*list)) {
      // Called before the candidate joins the vector, so that the vector holds at most the
      // published version and front() is that one.
      CheckRolloutAge(*rollout, versions);
      versions.push_back(rollout->version);
    }
    // Devices may be given either the published version or the candidate, so both folders are
    // checked in full.
    for (const std::string& version : versions) CheckServerContent(kHall, version, "server " + version);
    for (const auto& [module, version] : GamesIn(*list)) {
      CheckServerContent(module, version, "server " + module + " " + version);
    }
    return report_;
  }

 private:
  void Fail(std::string line) { report_.failures.push_back(std::move(line)); }
  void Pass(std::string line) { report_.checked.push_back(std::move(line)); }

  // A module's published content on the service, with its version's name checked first.
  void CheckServerContent(const std::string& module, const std::string& version, const std::string& what) {
    // Both texts come from the list and become folder names below, so each has to be a single path
    // component: "1.2/x" is refused for its slash.
    if (!platform::IsSafeRelativePath(version) || version.find('/') != std::string::npos ||
        !platform::IsSafeRelativePath(module) || module.find('/') != std::string::npos) {
      Fail("the server list's " + module + " version \"" + version + "\" is no safe version text");
      return;
    }
    CheckContent(what, module, options_.serverRoot / "Android" / module / version, version);
  }

  // Every packaged module: Hall_AB and each sub-game folder <Module>_AB holding its manifest.
  void CheckPackage() {
    CheckContent("package", kHall, options_.packageRoot / kHallFolder, std::nullopt);
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(options_.packageRoot, ec)) {
      const std::string name = item.path().filename().string();
      // "Chess_AB" gives the module "Chess"; a folder named just "_AB" would give an empty module
      // name and is passed over.
      if (!item.is_directory() || name == kHallFolder || !name.ends_with("_AB") || name.size() <= 3) continue;
      const std::string module = name.substr(0, name.size() - 3);
      // A module's manifest has the same name as its folder, so a folder without such a file is
      // not treated as a module.
      if (!fs::exists(item.path() / name)) continue;
      CheckContent("package " + module, module, item.path(), std::nullopt);
    }
  }

  // A rollout's candidate older than the published version is offered in its place to the
  // devices in the rollout, which then stay on it.
  void CheckRolloutAge(const Rollout& rollout, const std::vector<std::string>& published) {
    // Run has already reported a missing published version, so there is nothing to add here.
    if (published.empty()) return;
    const auto candidate = ParseVersion(rollout.version);
    const auto current = ParseVersion(published.front());
    // Only two versions that both parse are compared. A candidate equal to the published version
    // passes; 1.4 offered over a published 1.5 fails.
    if (candidate && current && *candidate < *current) {
      Fail("version/version_android_" + appVersion_ + ".json: the rollout's " + rollout.version +
           " is older than the published " + published.front() + ", so the devices in the rollout get the " +
           "older version and stay there (end the rollout: quill-pack release rollback)");
    }
  }

  // The sub-games the list names, each with its version.
  std::vector<std::pair<std::string, std::string>> GamesIn(const nlohmann::json& list) {
    std::vector<std::pair<std::string, std::string>> games;
    const auto it = list.find("games");
    if (it == list.end() || !it->is_array()) return games;
    for (const auto& game : *it) {
      // For an entry that is no object, end() stands in for the lookup, so the test below handles
      // it like a missing member without calling find on it.
      const auto name = game.is_object() ? game.find("name") : game.end();
      const auto version = game.is_object() ? game.find("res_version") : game.end();
      // A bad entry is reported and skipped, so the remaining games still get checked.
      if (name == game.end() || version == game.end() || !name->is_string() || !version->is_string()) {
        Fail("the server list's games hold an entry without a name and a res_version: " + game.dump());
        continue;
      }
      games.emplace_back(name->get<std::string>(), version->get<std::string>());
    }
    return games;
  }

  // A missing file and an unreadable one both come back as nullopt.
  std::optional<std::string> ReadText(const fs::path& path) {
    auto bytes = ReadFileBytes(path);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  }

  // Loads what the later checks compare against; false ends the run, since neither the server
  // list's path nor the signature rules would be known.
  bool ReadPackage() {
    const auto app = ReadText(options_.packageRoot / kHallFolder / "app_version.bytes");
    if (!app || !ParseVersion(*app)) {
      Fail("package: no application version in " +
           (options_.packageRoot / kHallFolder / "app_version.bytes").string());
      return false;
    }
    appVersion_ = *app;
    const fs::path settingsPath = options_.packageRoot / platform::kBuildSettingsFileName;
    const platform::BuildSettings settings = platform::BuildSettings::Load(settingsPath);
    acceptUnsigned_ = settings.GetBool("update.acceptUnsignedManifests");
    key_ = platform::ParseEd25519PublicKey(settings.GetString("update.manifestPublicKey"));
    // A missing key is tolerated only when the settings accept unsigned manifests. When both are
    // set, the key is still used to verify what is signed.
    if (!key_ && !acceptUnsigned_) {
      Fail("package: " + settingsPath.string() +
           " holds no usable update.manifestPublicKey, so the shell refuses every update");
      return false;
    }
    Pass("package: application version " + appVersion_ +
         (key_ ? ", content key found" : ", unsigned content accepted"));
    return true;
  }

  // The detached signatures of a service file, when the package has a key: the one named by the
  // file's content, which the shell fetches, and "<file>.sig", which older shells fetch.
  bool CheckSignature(const fs::path& file, const std::string& servicePath) {
    // Without a key there is nothing to verify against; ReadPackage lets that through only for
    // packages that accept unsigned content.
    if (!key_) return true;
    auto bytes = ReadFileBytes(file);
    if (!bytes) {
      Fail(servicePath + ": cannot be read (" + bytes.Error().message + ")");
      return false;
    }
    const std::string named = platform::ContentNamedSignaturePath(servicePath, *bytes);
    // Each pair holds the name shown in messages and the file to read. Both files must exist and
    // verify, matching what WriteServiceFile writes when it has a key.
    const std::pair<std::string, fs::path> signatures[] = {
        {named, ContentNamedSignatureFile(file, *bytes)},
        {servicePath + std::string(platform::kSignatureSuffix), file.string() + std::string(platform::kSignatureSuffix)}};
    for (const auto& [signaturePath, signatureFile] : signatures) {
      const auto signature = ReadText(signatureFile);
      if (!signature) {
        Fail(servicePath + ": not signed (no " + signaturePath + ")");
        return false;
      }
      // The service path is part of what is verified, so a signature made for the same bytes under
      // another path does not count.
      if (auto status = platform::VerifyDetachedSignature(*key_, servicePath, *bytes, *signature); !status) {
        Fail(servicePath + ": the signature " + signaturePath + " does not verify against the package's key (" +
             status.Error().message + ")");
        return false;
      }
    }
    return true;
  }

  // Returns the list only when it can be read, is an object and passes the signature check;
  // otherwise nullopt, and Run does not follow the versions it names.
  std::optional<nlohmann::json> CheckServerList() {
    const std::string servicePath = "version/version_android_" + appVersion_ + ".json";
    const fs::path path = ServerListPath(options_.serverRoot, appVersion_);
    const auto text = ReadText(path);
    if (!text) {
      Fail(servicePath + ": missing, so devices of application version " + appVersion_ +
           " find no update service");
      return std::nullopt;
    }
    std::string why = "not a JSON object";
    nlohmann::json list = platform::ParseBoundedJson(*text, kMaxServiceListBytes, &why).value_or(nlohmann::json());
    if (!list.is_object()) {
      Fail(servicePath + ": " + why);
      return std::nullopt;
    }
    if (!CheckSignature(path, servicePath)) return std::nullopt;
    if (auto a = list.find("app_version"); a != list.end() && a->is_string()) {
      const auto listed = ParseVersion(a->get<std::string>());
      const auto mine = ParseVersion(appVersion_);
      // A package at 1.0 fails against a list that says 1.1, while an equal or older "app_version"
      // passes. The list is still returned after this failure, so its content gets checked too.
      if (listed && mine && *mine < *listed) {
        Fail(servicePath + ": app_version " + a->get<std::string>() + " is newer than the package's " +
             appVersion_ + ", so devices are sent to a package download instead of the content");
      }
    }
    Pass(servicePath + ": readable" + std::string(key_ ? " and signed" : ""));
    return list;
  }

  // A module folder: its manifest, its bundles, their patches and their scripts; `version` for
  // content on the service, which must be signed and name it.
  void CheckContent(const std::string& what, const std::string& module, const fs::path& folder,
                    const std::optional<std::string>& version) {
    const std::string manifestName = module + "_AB";
    auto bundle = platform::Bundle::ReadFile(folder / manifestName);
    // When the bundle itself could not be read, its error is passed on as the manifest's, so one
    // test covers both steps.
    auto manifest = bundle ? (*bundle)->Load<BundleManifest>(platform::kManifestAssetName)
                           : platform::BundleResult<std::shared_ptr<BundleManifest>>(bundle.Error());
    if (!manifest) {
      Fail(what + ": the manifest " + (folder / manifestName).string() + " cannot be read (" +
           manifest.Error().message + ")");
      return;
    }
    const BundleManifest& m = **manifest;
    // The failure list is shared by the whole run, so this count is what tells whether this
    // particular folder added any.
    const size_t failuresBefore = report_.failures.size();
    if (version) CheckManifestIdentity(what, module, m, *version);
    // Collects results over all bundles of the folder, so the totals reported below are per module
    // version, not per bundle.
    PatchCheck patches;
    const std::vector<fs::path> bases = PatchBases(module);
    for (const platform::ManifestEntry& entry : m.Entries()) {
      // Bundles are checked for packages and server content alike, but patches only for server
      // content, and only for a bundle that matches its manifest entry: a patch result could not
      // be judged against a wrong bundle.
      if (!CheckBundle(what, folder, entry) || !version) continue;
      CheckPatches(folder, bases, entry, patches);
    }
    // The patch check's own lines do not say which content they belong to, so the prefix is added
    // here.
    for (const std::string& line : patches.failures) Fail(what + ": " + line);
    if (version) {
      const std::string servicePath = "Android/" + module + "/" + *version + "/assetbundls_size.bytes";
      if (!fs::exists(folder / "assetbundls_size.bytes")) {
        Fail(what + ": no size list " + servicePath);
      } else {
        // The result can be ignored because a failure is already in the report and makes the
        // comparison below withhold the pass line.
        CheckSignature(folder / "assetbundls_size.bytes", servicePath);
      }
    }
    if (report_.failures.size() == failuresBefore) {
      std::string line = what + ": " + std::to_string(m.Entries().size()) + " bundles as the manifest lists them";
      if (patches.rebuilt > 0) line += ", " + std::to_string(patches.rebuilt) + " patches rebuild their bundles exactly";
      // Patches that could not be tried do not count as failures; they are only mentioned in the
      // pass line.
      if (patches.baseless > 0) {
        line += " (" + std::to_string(patches.baseless) +
                " patches not tried: their base is neither on the server nor in the package)";
      }
      Pass(line + ", scripts compile");
    }
  }

  // Where a device's copy of a module's bundles may come from: its versions on the server and the
  // package.
  std::vector<fs::path> PatchBases(const std::string& module) {
    std::vector<fs::path> bases = VersionFolders(options_.serverRoot / "Android" / module);
    bases.push_back(options_.packageRoot / (module + "_AB"));
    return bases;
  }

  // Makes sure the folder holds what the list claims, since a correctly signed manifest of another
  // module or version would still pass the signature check alone.
  void CheckManifestIdentity(const std::string& what, const std::string& module, const BundleManifest& m,
                             const std::string& version) {
    // An unsigned manifest fails unless the settings accept it. A signed one is verified whenever
    // there is a key, even if unsigned ones are accepted.
    if (!m.IsSigned()) {
      if (!acceptUnsigned_) Fail(what + ": the manifest is not signed");
    } else if (key_) {
      if (auto status = m.VerifySignature(*key_); !status) {
        Fail(what + ": the manifest's signature does not verify against the package's key (" +
             status.Error().message + ")");
      }
    }
    if (m.Module() != module)
      Fail(what + ": the manifest is module " + m.Module() + "'s, not " + module + "'s");
    // A manifest that leaves its resource version empty passes; otherwise the text must match
    // exactly. The application version below follows the same rule.
    if (!m.ResVersion().empty() && m.ResVersion() != version) {
      Fail(what + ": the manifest is resource version " + m.ResVersion() + ", the server list names " +
           version);
    }
    if (!m.AppVersion().empty() && m.AppVersion() != appVersion_) {
      Fail(what + ": the manifest was built for application version " + m.AppVersion() + ", the package is " +
           appVersion_);
    }
  }

  // True when the bundle is there as listed.
  bool CheckBundle(const std::string& what, const fs::path& folder, const platform::ManifestEntry& entry) {
    const fs::path path = folder / entry.name;
    // A file with an unsafe name is never opened; it takes the same failure branch as one that
    // cannot be read.
    auto bytes = platform::IsSafeRelativePath(entry.name)
                     ? ReadFileBytes(path)
                     : platform::BundleResult<std::vector<uint8_t>>(PackFailure("unsafe name").Error());
    if (!bytes) {
      Fail(what + ": " + entry.name + " is missing");
      return false;
    }
    // Comparing sizes first gives a more telling message for a truncated file and spares hashing
    // it.
    if (bytes->size() != entry.size) {
      Fail(what + ": " + entry.name + " is " + std::to_string(bytes->size()) + " bytes, the manifest lists " +
           std::to_string(entry.size));
      return false;
    }
    if (platform::Sha256(*bytes) != entry.sha256) {
      Fail(what + ": " + entry.name + " differs from its SHA-256 in the manifest");
      return false;
    }
    // Runs only on bytes that match the manifest. Script failures go into the report but do not
    // change the result, so the bundle's patches are still tried.
    CheckScripts(what, entry.name, *bytes);
    return true;
  }

  // Compiles each script of a bundle without running it. One bad script does not stop the loop, so
  // a single run names them all.
  void CheckScripts(const std::string& what, const std::string& bundleName,
                    const std::vector<uint8_t>& file) {
    auto bundle = platform::Bundle::Decode(std::span<const uint8_t>(file));
    if (!bundle) {
      Fail(what + ": " + bundleName + " is no bundle (" + bundle.Error().message + ")");
      return;
    }
    for (const platform::AssetEntry& asset : (*bundle)->Entries()) {
      if (!asset.name.ends_with(".lua.bytes") && !asset.name.ends_with(".lua")) continue;
      auto payload = (*bundle)->ReadPayload(asset.name);
      if (!payload) {
        Fail(what + ": " + bundleName + ": " + asset.name + " cannot be read (" + payload.Error().message +
             ")");
        continue;
      }
      // Each script gets its own Lua state, closed at the end of the iteration, so nothing carries
      // over from one script to the next.
      std::unique_ptr<lua_State, decltype(&lua_close)> L(luaL_newstate(), &lua_close);
      if (!L) continue;
      // The leading "@" tells Lua that the chunk name is a file name, so its messages start with
      // the script's name and the line.
      const std::string chunk = "@" + asset.name;
      // Mode "t" accepts source text only, so a precompiled chunk is reported as a failure as
      // well.
      if (luaL_loadbufferx(L.get(), reinterpret_cast<const char*>(payload->data()), payload->size(),
                           chunk.c_str(), "t") != LUA_OK) {
        // Lua leaves the message on top of the stack; it is copied into a string before the state
        // that owns it is closed.
        Fail(what + ": script does not compile: " + std::string(lua_tostring(L.get(), -1)));
      }
    }
  }

  // Held by reference, so the options must outlive the verifier; RunVerify meets this by finishing
  // the run within its own call.
  const VerifyOptions& options_;
  VerifyReport report_;
  std::string appVersion_;
  std::optional<platform::Ed25519PublicKey> key_;
  bool acceptUnsigned_ = false;
};

}  // namespace

VerifyReport RunVerify(const VerifyOptions& options) { return Verifier(options).Run(); }

}  // namespace quill::pack
