#pragma once
// One command-line tool with subcommands, parsed the same way in every executable:
//   - `--help` / `-h` on the tool and on each subcommand prints its options to `out`, exit 0;
//   - `--version` prints the tool version and the formats it reads and writes, exit 0;
//   - no arguments at all prints the help, exit 0;
//   - an unknown option or subcommand, a missing value, a number out of range or a word outside
//     a list is a usage error: one line naming it on `err`, then a hint, exit 2.
// Each subcommand is added in one place with its options and the function that runs it.
#include <CLI/CLI.hpp>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Log.h"

namespace quill::cli {

inline constexpr int kUsageError = 2;

// "quill-pack 0.1.0 (bundle format 2, manifest format 1)"
std::string VersionText(const std::string& tool);

class Tool {
 public:
  using Action = std::function<int(std::ostream& out, std::ostream& err)>;

  Tool(const std::string& name, const std::string& description);

  // Adds a subcommand; `action` runs when it is chosen, after its options were read and checked,
  // and returns the exit code. Add the subcommand's options to the returned app.
  CLI::App& AddCommand(const std::string& name, const std::string& description, Action action);

  // Parses `args` (without the program name) and runs the chosen subcommand.
  int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

  CLI::App& App() { return app_; }

 private:
  struct Command {
    CLI::App* app;
    Action action;
  };

  std::string name_;
  CLI::App app_;
  std::vector<Command> commands_;
};

// --quiet and --verbose, which set `level` (the console level the command then applies).
void AddConsoleLevelOptions(CLI::App& command, platform::ConsoleLevel& level);

// Checks for option values that CLI11 does not cover itself.
// An http:// or https:// address with a host.
const CLI::Validator& HttpUrl();

// A number above 0 ("abc", "0", "-1" and "inf" are refused).
CLI::Validator PositiveNumber();

// A number from `low` to `high`, both included.
CLI::Validator NumberIn(double low, double high);

}  // namespace quill::cli
