/*
 * Turns the text of a rules file into a list of folder rules and uses it to decide the bundle of
 * each file. Parse checks the lines one by one and stops at the first bad one. Place then asks
 * Match for the deciding rule and derives the bundle path from its kind, or from the top-level
 * name when no rule applies.
 */
#include "pack/PackRules.h"

#include <sstream>

#include "platform/bundle/BundleFormat.h"

namespace quill::pack {

using platform::BundleErrorKind;
using platform::BundleResult;
using platform::MakeBundleError;

namespace {

// Case matters: "Bundle" is unknown and gives nullopt, which ParseLine reports.
std::optional<RuleKind> KindFromName(std::string_view name) {
  if (name == "bundle") return RuleKind::Bundle;
  if (name == "files") return RuleKind::Files;
  if (name == "folders") return RuleKind::Folders;
  if (name == "ignore") return RuleKind::Ignore;
  return std::nullopt;
}

BundleResult<FolderRule> ParseLine(const std::string& line) {
  std::istringstream words(line);
  std::string folder, kind, option, extra;
  // Missing words leave their strings empty, so a line with only a folder fails below as an
  // unknown kind. A fourth word lands in extra and is refused.
  words >> folder >> kind >> option >> extra;
  auto error = [](std::string message) {
    return MakeBundleError(BundleErrorKind::BadFormat, std::move(message));
  };
  if (!extra.empty()) return error("too many words");
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!platform::IsSafeRelativePath(folder)) return error("unsafe folder \"" + folder + "\"");
  auto parsedKind = KindFromName(kind);
  if (!parsedKind) return error("unknown kind \"" + kind + "\" (bundle, files, folders, ignore)");
  // The shell loads a module's scripts from the one bundle <module>/lua.assetbundle.
  if ((folder == "Lua" || folder.starts_with("Lua/")) && *parsedKind != RuleKind::Ignore) {
    return error("the Lua folder is always one bundle; only \"ignore\" may be used inside it");
  }
  FolderRule rule{folder, *parsedKind, {}};
  if (!option.empty()) {
    // 8 is the length of "variant=". "variant=hd" gives "hd", while a bare "variant=" is refused
    // rather than read as no variant.
    if (!option.starts_with("variant=") || option.size() == 8) return error("unknown option " + option);
    rule.variant = option.substr(8);
    // A variant is a single name, so a slash is refused even where the path would be acceptable.
    if (!platform::IsSafeRelativePath(rule.variant) || rule.variant.find('/') != std::string::npos) {
      return error("unsafe variant \"" + rule.variant + "\"");
    }
  }
  return rule;
}

// "a/b" contains "a/b/c.png" and "a/b/d/e.png", not "a/bc.png".
bool Contains(std::string_view folder, std::string_view file) {
  return file.size() > folder.size() && file.starts_with(folder) && file[folder.size()] == '/';
}

}  // namespace

BundleResult<PackRules> PackRules::Parse(std::string_view text) {
  PackRules rules;
  std::istringstream lines{std::string(text)};
  std::string line;
  // Blank and comment lines count too, so the number in an error matches the one an editor shows.
  for (int number = 1; std::getline(lines, line); ++number) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    // "\r" counts as blank so that empty lines of files with Windows line ends are skipped.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto rule = ParseLine(line);
    if (!rule) {
      return MakeBundleError(BundleErrorKind::BadFormat, std::string(kRulesFileName) + " line " +
                                                             std::to_string(number) + ": " +
                                                             rule.Error().message);
    }
    // ParseLine has already cut trailing slashes, so "UI/" and "UI" count as the same folder.
    // Matching relies on folders being unique.
    for (const FolderRule& existing : rules.rules_) {
      if (existing.folder == rule->folder) {
        return MakeBundleError(BundleErrorKind::BadFormat,
                               std::string(kRulesFileName) + " line " + std::to_string(number) +
                                   ": second rule for " + rule->folder);
      }
    }
    rules.rules_.push_back(std::move(*rule));
  }
  return rules;
}

// Returns a pointer into rules_, or null when no rule contains the file. For "UI/Icons/a.png",
// "UI/Icons" (8 characters) beats "UI" (2). Ties can't occur: two folders of equal length
// containing one file would be the same folder.
const FolderRule* PackRules::Match(std::string_view file) const {
  const FolderRule* best = nullptr;
  for (const FolderRule& rule : rules_) {
    if (Contains(rule.folder, file) && (best == nullptr || rule.folder.size() > best->folder.size())) {
      best = &rule;
    }
  }
  return best;
}

std::optional<Placement> PackRules::Place(std::string_view file) const {
  const FolderRule* rule = Match(file);
  if (rule == nullptr) {
    // "UI/Icons/a.png" goes to "UI"; "intro.txt" has no slash and keeps its own name.
    size_t slash = file.find('/');
    return Placement{std::string(slash == std::string_view::npos ? file : file.substr(0, slash)), {}};
  }
  switch (rule->kind) {
    case RuleKind::Ignore: return std::nullopt;
    case RuleKind::Bundle: return Placement{rule->folder, rule->variant};
    case RuleKind::Files: return Placement{std::string(file), rule->variant};
    case RuleKind::Folders: {
      // Skips the folder and its slash, which Match guarantees are there. With the rule folder
      // "UI", "UI/Icons/x/a.png" leaves "Icons/x/a.png" and goes to "UI/Icons", while "UI/a.png"
      // has no further slash and goes to "UI".
      std::string_view rest = file.substr(rule->folder.size() + 1);
      size_t slash = rest.find('/');
      if (slash == std::string_view::npos) return Placement{rule->folder, rule->variant};
      return Placement{rule->folder + "/" + std::string(rest.substr(0, slash)), rule->variant};
    }
  }
  return std::nullopt;
}

}  // namespace quill::pack
