/*
 * Turns the argument words into a command and a map of text flags, which the accessors then look
 * up and convert on demand. Parsing stops at the first bad word and reports it in error, leaving
 * what was read so far in place.
 */
#include "app/CommandLine.h"

#include <charconv>

namespace quill::app {

// Flags that take no value.
static bool IsSwitch(const std::string& name) {
  return name == "quiet" || name == "virtual-clock" || name == "help" || name == "strict";
}

CommandLine CommandLine::Parse(const std::vector<std::string>& arguments) {
  CommandLine line;
  size_t i = 0;
  if (i < arguments.size() && !arguments[i].starts_with("--")) line.command = arguments[i++];
  // `quill serve DIR`: the folder may come as the first word after the command.
  if (line.command == "serve" && i < arguments.size() && !arguments[i].starts_with("--")) {
    line.flags["dir"] = arguments[i++];
  }
  for (; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!argument.starts_with("--") || argument.size() == 2) {
      line.error = "unexpected argument '" + argument + "'";
      return line;
    }
    std::string name = argument.substr(2);
    // Splits at the first '=', so --a=b=c stores "b=c" under "a". Testing this form first lets a
    // switch take an explicit value too.
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      line.flags[name.substr(0, eq)] = name.substr(eq + 1);
    } else if (IsSwitch(name)) {
      line.flags[name] = "1";
    } else if (i + 1 < arguments.size()) {
      line.flags[name] = arguments[++i];
    } else {
      line.error = "flag --" + name + " needs a value";
      return line;
    }
  }
  // With no command word, --help alone selects "help" and anything else "run".
  if (line.command.empty()) line.command = line.Has("help") ? "help" : "run";
  return line;
}

std::optional<std::string> CommandLine::Flag(const std::string& name) const {
  auto it = flags.find(name);
  if (it == flags.end()) return std::nullopt;
  return it->second;
}

double CommandLine::Number(const std::string& name, double fallback) const {
  auto value = Flag(name);
  if (!value) return fallback;
  double number = fallback;
  const char* end = value->data() + value->size();
  auto [ptr, ec] = std::from_chars(value->data(), end, number);
  // The whole text must parse: "3" gives 3, while "3s" stops before the end and yields the
  // fallback.
  return ec == std::errc() && ptr == end ? number : fallback;
}

}  // namespace quill::app
