#pragma once
// Folder rules of one module: which files go into which bundle. Read from the module's rules file
// "pack.rules" (optional), one rule a line, "#" starts a comment:
//
//   <folder>  <kind>  [variant=<name>]
//
// <folder> is relative to the module folder ("UI/Icons"). Kinds:
//   bundle   the folder and everything below it is one bundle
//   files    every file below the folder is a bundle of its own
//   folders  every direct subfolder is one bundle; files directly in the folder form one bundle
//   ignore   nothing below the folder is packed
// The rule with the longest folder that contains a file wins. Without a rule, each top-level
// folder of the module is one bundle (so "Lua" gives <module>/lua.assetbundle) and each file at
// the module's top level is a bundle of its own. The Lua folder is always the one bundle
// <module>/lua.assetbundle: only "ignore" rules may name it or folders inside it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundle/BundleResult.h"

namespace quill::pack {

inline constexpr std::string_view kRulesFileName = "pack.rules";

enum class RuleKind { Bundle, Files, Folders, Ignore };

struct FolderRule {
  std::string folder;  // relative to the module, no leading or trailing "/"
  RuleKind kind = RuleKind::Bundle;
  std::string variant;
};

// Where one file goes: the content path whose bundle name it takes (relative to the module; the
// caller prefixes the module) and the bundle's variant.
struct Placement {
  std::string bundlePath;
  std::string variant;
};

class PackRules {
 public:
  // Parses the rules file text; errors name the line.
  static platform::BundleResult<PackRules> Parse(std::string_view text);

  // `file` is relative to the module ("UI/Icons/a.png"); nullopt when an ignore rule covers it.
  std::optional<Placement> Place(std::string_view file) const;

  const std::vector<FolderRule>& Rules() const { return rules_; }

 private:
  const FolderRule* Match(std::string_view file) const;

  std::vector<FolderRule> rules_;
};

}  // namespace quill::pack
