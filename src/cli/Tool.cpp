/*
 * Wraps a CLI11 app so that subcommands share one way of parsing, one form of error text and one
 * exit code for misuse. AddCommand pairs a CLI11 subcommand with an action; Run parses the words,
 * turns CLI11's exceptions into help, version or usage output, and calls the action of the parsed
 * subcommand. The validators follow CLI11's convention: an empty text accepts the value, any other
 * text is the reason for refusing it.
 */
#include "cli/Tool.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "platform/bundle/BundleFormat.h"
#include "platform/bundle/BundleManifest.h"

namespace quill::cli {

std::string VersionText(const std::string& tool) {
  return tool + " " + QUILL_VERSION + " (bundle format " +
         std::to_string(platform::bundle_format::kVersion) + ", manifest format " +
         std::to_string(platform::manifest_format::kVersion) + ")";
}

namespace {

// The words no option took, in the order given: the first unknown option names the fault.
std::string DescribeExtras(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    // "--size=5" is reported as "--size"; without an equals sign the whole word is kept.
    if (word.starts_with("-")) return "unknown option " + word.substr(0, word.find('='));
  }
  std::string text = "unexpected argument";
  for (const std::string& word : words) text += " '" + word + "'";
  return text;
}

// A number read whole from `value`, or nothing.
std::optional<double> ReadNumber(const std::string& value) {
  double number = 0;
  const char* end = value.data() + value.size();
  auto [stop, error] = std::from_chars(value.data(), end, number);
  // Refuses trailing characters as in "5x", and also "inf" and "nan", which from_chars reads
  // without error.
  if (error != std::errc() || stop != end || !std::isfinite(number)) return std::nullopt;
  return number;
}

}  // namespace

Tool::Tool(const std::string& name, const std::string& description)
    : name_(name), app_(description, name) {
  app_.set_version_flag("--version", VersionText(name), "Print the version and exit");
  // Exactly one subcommand must be given, which Run relies on when it looks for the action.
  app_.require_subcommand(1);
  // Options a subcommand does not know are not offered to the tool itself.
  app_.fallthrough(false);
}

CLI::App& Tool::AddCommand(const std::string& name, const std::string& description, Action action) {
  CLI::App* command = app_.add_subcommand(name, description);
  // The CLI11 app owns the subcommand, so this pointer and the returned reference stay valid when
  // `commands_` grows.
  commands_.push_back({command, std::move(action)});
  return *command;
}

int Tool::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    out << app_.help();
    return 0;
  }
  const auto usageError = [&](const std::string& where, const std::string& message) {
    err << where << ": " << message << "\n"
        << "Run '" << where << " --help' for the options.\n";
    return kUsageError;
  };
  // Checked before parsing so that a mistyped command is named directly. Words starting with a
  // dash are left to the parser.
  if (!args[0].starts_with("-") &&
      std::none_of(commands_.begin(), commands_.end(),
                   [&](const Command& c) { return c.app->get_name() == args[0]; })) {
    return usageError(name_, "unknown command '" + args[0] + "'");
  }
  // CLI11 takes the words last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app_.parse(reversed);
  } catch (const CLI::CallForHelp& help) {
    return app_.exit(help, out, err);
  } catch (const CLI::CallForAllHelp& help) {
    return app_.exit(help, out, err);
  } catch (const CLI::CallForVersion& version) {
    return app_.exit(version, out, err);
  } catch (const CLI::ParseError& error) {
    // Name the subcommand the error belongs to, so the hint points at the right help.
    std::string where = name_;
    for (const CLI::App* chosen : app_.get_subcommands()) where += " " + chosen->get_name();
    // A word no option took is the fault, even when CLI11 first noticed something it caused.
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr || !app_.remaining(true).empty()) {
      return usageError(where, DescribeExtras(app_.remaining(true)));
    }
    return usageError(where, error.what());
  }
  for (const Command& command : commands_) {
    if (command.app->parsed()) return command.action(out, err);
  }
  // A subcommand added through App() instead of AddCommand has no action and ends here.
  out << app_.help();
  return kUsageError;
}

const CLI::Validator& HttpUrl() {
  static const CLI::Validator validator(
      [](std::string& value) -> std::string {
        for (const char* scheme : {"http://", "https://"}) {
          const std::string prefix = scheme;
          if (value.starts_with(prefix) && value.size() > prefix.size() &&
              value[prefix.size()] != '/') {
            return {};
          }
        }
        return "not an http:// or https:// address: " + value;
      },
      "URL");
  return validator;
}

CLI::Validator PositiveNumber() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        const auto number = ReadNumber(value);
        if (!number) return "'" + value + "' is not a number";
        if (*number <= 0) return "'" + value + "' is not above 0";
        return {};
      },
      "POSITIVE");
}

CLI::Validator NumberIn(double low, double high) {
  const auto text = [](double n) {
    std::string s = std::to_string(n);
    // to_string writes six decimals: 0.5 goes from "0.500000" to "0.5", and 10 from "10.000000" to
    // "10." and then "10". The point keeps the zeros of the whole part from being stripped.
    s.erase(s.find_last_not_of('0') + 1);
    if (s.ends_with('.')) s.pop_back();
    return s;
  };
  const std::string range = text(low) + " to " + text(high);
  // The bounds and the text are captured by value because the validator outlives this call. The
  // same text also serves as its description.
  return CLI::Validator(
      [low, high, range](std::string& value) -> std::string {
        const auto number = ReadNumber(value);
        if (!number) return "'" + value + "' is not a number";
        if (*number < low || *number > high) return "'" + value + "' is not within " + range;
        return {};
      },
      range);
}

}  // namespace quill::cli
