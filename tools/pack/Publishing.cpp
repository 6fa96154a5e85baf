/*
 * Compares a module's new version and manifest with what the server folder holds, and writes
 * nothing there. ReadPublished looks the module up in the server list and loads the manifest of
 * the version named, when there is one. Its result goes to CheckPublish, which can refuse the
 * version, and to DescribeChanges, which turns the comparison of two manifests into report lines.
 * CheckInPlace is a separate test for a version that is built again under the same number.
 */
#include "pack/Publishing.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <system_error>

#include "assetbundles/BundleNaming.h"
#include "assetbundles/ServiceLimits.h"
#include "pack/ModuleBuild.h"
#include "pack/PackFiles.h"
#include "pack/ServerList.h"
#include "platform/BoundedJson.h"
#include "platform/bundle/Bundle.h"

namespace quill::pack {

namespace fs = std::filesystem;
using platform::BundleErrorKind;
using platform::BundleResult;
using platform::BundleStatus;
using platform::MakeBundleError;
using platform::ManifestEntry;

std::optional<std::array<int32_t, 3>> ParseVersion(const std::string& text) {
  std::array<int32_t, 3> fields{};
  size_t count = 0;
  size_t start = 0;
  while (true) {
    // find() gives npos after the last dot; min() turns that into the end of the text, which also
    // ends the loop below.
    const size_t dot = std::min(text.find('.', start), text.size());
    const char* first = text.data() + start;
    const char* last = text.data() + dot;
    // The digit test comes first because from_chars would accept a minus sign.
    if (first == last || !std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    int32_t value = 0;
    // A field above 2147483647 does not fit and makes the whole text no version, even when it is
    // the fourth field or later.
    if (auto [end, error] = std::from_chars(first, last, value); error != std::errc() || end != last) {
      return std::nullopt;
    }
    if (count < fields.size()) fields[count] = value;
    ++count;
    if (dot == text.size()) break;
    start = dot + 1;
  }
  if (count < 3) return std::nullopt;
  return fields;
}

// Returns the entries of the first manifest asset in the bundle; later ones are not looked at. A
// bundle without one is an error, not an empty list.
BundleResult<std::vector<ManifestEntry>> ReadManifestEntries(const fs::path& file) {
  auto bundle = platform::Bundle::ReadFile(file);
  if (!bundle) return bundle.Error();
  for (const auto& entry : (*bundle)->Entries()) {
    if (entry.type != platform::AssetType::Manifest) continue;
    auto manifest = (*bundle)->Load<platform::BundleManifest>(entry.name);
    if (!manifest) return manifest.Error();
    return (*manifest)->Entries();
  }
  return MakeBundleError(BundleErrorKind::BadFormat, file.string() + " holds no manifest");
}

namespace {

// Hall's version stands at the top level of the list, other modules have theirs in the "games"
// array. A missing or non-string version counts as not published.
std::optional<std::string> PublishedVersionIn(const nlohmann::json& list, const std::string& module) {
  if (module == AssetsHallFolderName) {
    const auto it = list.find("res_version");
    if (it != list.end() && it->is_string()) return it->get<std::string>();
    return std::nullopt;
  }
  const auto games = list.find("games");
  if (games == list.end() || !games->is_array()) return std::nullopt;
  for (const auto& game : *games) {
    if (!game.is_object() || game.value("name", std::string()) != module) continue;
    const auto version = game.find("res_version");
    if (version != game.end() && version->is_string()) return version->get<std::string>();
  }
  return std::nullopt;
}

}  // namespace

// Has three outcomes: an error when the list or manifest cannot be read, an empty optional when
// the list or the module's version is absent, and otherwise the version, with or without its
// manifest.
BundleResult<std::optional<PublishedModule>> ReadPublished(const fs::path& serverRoot,
                                                           const std::string& appVersion,
                                                           const std::string& module) {
  const fs::path listPath = ServerListPath(serverRoot, appVersion);
  std::error_code ec;
  if (!fs::exists(listPath, ec)) return std::optional<PublishedModule>();
  auto bytes = ReadFileBytes(listPath);
  if (!bytes) return bytes.Error();
  // The reason for a text that parses but is no object; a failed parse supplies its own. Both end
  // at the is_object() test, since a failed parse is replaced by a null value.
  std::string why = "not a JSON object";
  const auto list =
      platform::ParseBoundedJson(AsText(*bytes), kMaxServiceListBytes, &why).value_or(nlohmann::json());
  if (!list.is_object()) {
    return MakeBundleError(BundleErrorKind::BadFormat, listPath.string() + " is " + why);
  }
  auto version = PublishedVersionIn(list, module);
  if (!version) return std::optional<PublishedModule>();
  PublishedModule published{*version, std::nullopt};
  const fs::path manifest =
      serverRoot / "Android" / module / *version / ModuleFolderName(module);
  // The version is text from the list and becomes part of a path, so it is tested before the file
  // system is asked. If either test fails, the version is still returned, with no manifest.
  if (platform::IsSafeRelativePath(*version) && fs::is_regular_file(manifest, ec)) {
    auto entries = ReadManifestEntries(manifest);
    if (!entries) return entries.Error();
    published.manifest = std::move(*entries);
  }
  return std::optional<PublishedModule>(std::move(published));
}

// The two refusals are independent: `force` does not permit a downgrade, so replacing an existing
// version that is lower than the published one needs both flags.
BundleStatus CheckPublish(const std::string& module, const std::string& version,
                          const std::optional<PublishedModule>& published, bool versionOnServer,
                          const PublishPolicy& policy) {
  if (versionOnServer && !policy.force) {
    return MakeBundleError(BundleErrorKind::BadFormat,
                           module + " " + version +
                               " is already on the server; give --force to replace it");
  }
  if (!published || policy.allowDowngrade) return {};
  const auto next = ParseVersion(version);
  const auto current = ParseVersion(published->version);
  // Compares numbers field by field, so 1.10.0 is above 1.9.9, which a text comparison would
  // reverse. Equal versions pass, and so does a pair in which one cannot be parsed.
  if (next && current && *next < *current) {
    return MakeBundleError(BundleErrorKind::BadFormat,
                           module + " " + version + " is lower than the published " +
                               published->version + "; give --allow-downgrade to publish it");
  }
  return {};
}

BundleStatus CheckInPlace(const std::string& module, const std::string& version,
                          const std::optional<std::vector<ManifestEntry>>& replaced,
                          const std::vector<ManifestEntry>& next) {
  if (!replaced) return {};
  const auto same = [](const ManifestEntry& a, const ManifestEntry& b) {
    return a.name == b.name && a.size == b.size && a.sha256 == b.sha256;
  };
  // With both ends given, lists of different length are unequal, so an added or removed bundle is
  // refused too. Order counts as well: the same bundles in another order do not pass.
  if (std::equal(replaced->begin(), replaced->end(), next.begin(), next.end(), same)) return {};
  return MakeBundleError(BundleErrorKind::BadFormat,
                         module + " " + version +
                             " is published: devices on it never fetch its bundles again (they are "
                             "current by their version), so they would keep the bytes they have while "
                             "new devices got other ones; publish the change as a new version");
}

// Matches bundles by name and adds up two totals, one with full files and one with patches where
// they exist. An added bundle of 100 bytes and a changed one of 500 with a patch of 40 give
// downloadBytes 600, patchedBytes 140 and patched 1.
ChangeReport CompareManifests(const std::vector<ManifestEntry>& published,
                              const std::vector<ManifestEntry>& next) {
  ChangeReport report;
  for (const ManifestEntry& entry : next) {
    const auto old = std::find_if(published.begin(), published.end(),
                                  [&](const ManifestEntry& e) { return e.name == entry.name; });
    if (old == published.end()) {
      report.added.push_back(entry.name);
    } else if (old->hash == entry.hash) {
      continue;
    } else {
      report.changed.push_back(entry.name);
      // A patch fits one exact base file, so it is looked up by the size and SHA-256 of the
      // published bundle.
      if (const auto* patch = entry.PatchFrom(old->size, old->sha256)) {
        report.downloadBytes += entry.size;
        report.patchedBytes += patch->size;
        ++report.patched;
        // Skips the sums below, which would count this bundle a second time.
        continue;
      }
    }
    // Reached by added bundles and by changed ones without a fitting patch; both totals take the
    // full size.
    report.downloadBytes += entry.size;
    report.patchedBytes += entry.size;
  }
  // Removed bundles are absent from `next`, so they are listed in the order of the published
  // manifest and add no bytes.
  for (const ManifestEntry& entry : published) {
    const bool kept = std::any_of(next.begin(), next.end(),
                                  [&](const ManifestEntry& e) { return e.name == entry.name; });
    if (!kept) report.removed.push_back(entry.name);
  }
  return report;
}

std::vector<std::string> DescribeChanges(const std::optional<PublishedModule>& published,
                                         const std::vector<ManifestEntry>& next) {
  if (!published) return {"  first version on the server"};
  // Here the version is known but its bundles are not, so comparing would report every bundle as
  // added.
  if (!published->manifest) {
    return {"  published " + published->version + " has no manifest on the server; no changes to report"};
  }
  const ChangeReport report = CompareManifests(*published->manifest, next);
  std::vector<std::string> lines{
      "  against " + published->version + ": " + std::to_string(report.added.size()) +
      " added, " + std::to_string(report.changed.size()) + " changed, " +
      std::to_string(report.removed.size()) + " removed; a player on " + published->version +
      " downloads " + std::to_string(report.downloadBytes) + " bytes"};
  // Without patches both totals are equal and a second line would repeat the first.
  if (report.patched > 0) {
    lines.push_back("  with " + std::to_string(report.patched) + " patches a player on " + published->version +
                    " downloads " + std::to_string(report.patchedBytes) + " bytes instead (full bundles " +
                    std::to_string(report.downloadBytes) + ")");
  }
  for (const auto& name : report.added) lines.push_back("    added   " + name);
  for (const auto& name : report.changed) lines.push_back("    changed " + name);
  for (const auto& name : report.removed) lines.push_back("    removed " + name);
  return lines;
}

}  // namespace quill::pack
