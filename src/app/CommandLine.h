#pragma once
// The `quill` command line: a command word followed by --name value flags.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quill::app {

struct CommandLine {
  std::string command;                       // "run", "serve", "help"
  std::map<std::string, std::string> flags;  // "--seconds 3" gives flags["seconds"] = "3"
  std::string error;                         // set when the arguments cannot be read

  static CommandLine Parse(const std::vector<std::string>& arguments);
  std::optional<std::string> Flag(const std::string& name) const;
  bool Has(const std::string& name) const { return flags.contains(name); }
  double Number(const std::string& name, double fallback) const;
};

}  // namespace quill::app
