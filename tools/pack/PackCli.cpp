/*
 * Turns the quill-pack command line into calls to the packing functions, and their results into
 * text and exit codes. Each Add function registers one command whose options write straight into
 * an arguments object, and the command's handler reads that object when the tool runs it. The
 * handler holds the object by shared pointer, because the Add function has returned by the time
 * parsing starts. Results go to out, errors and warnings to err. The handlers here return 0 for
 * success, 1 for work that failed and kUsageError for arguments they reject themselves.
 */
#include "pack/PackCli.h"

#include <memory>

#include <ostream>

#include "cli/Tool.h"
#include "pack/Inspect.h"
#include "pack/NewGame.h"
#include "pack/PackBuild.h"
#include "pack/Release.h"
#include "pack/SigningKey.h"
#include "pack/Verify.h"
#include "platform/Log.h"

namespace quill::pack {

namespace {

// What the options of `build` read, before it becomes BuildOptions.
struct BuildArguments {
  // Options whose type fits are parsed directly into this; the fields below hold text that Build
  // must convert first.
  BuildOptions options;
  std::vector<std::string> moduleVersions;  // NAME=VERSION
  std::string compress = "zstd";
  std::optional<std::string> rollout;  // end | carry
  // Left empty when the option is absent, which keeps "not given" apart from any value given.
  std::optional<std::string> appDownload, verifying, logserver, serverlist;
  platform::ConsoleLevel level = platform::ConsoleLevel::Normal;
};

// Finishes the options in place, runs the build and prints the outcome. The conversions have to
// come before RunBuild, which sees only BuildOptions.
int Build(BuildArguments& arguments, std::ostream& out, std::ostream& err) {
  BuildOptions& options = arguments.options;
  for (const std::string& pair : arguments.moduleVersions) {
    // Splits at the first "=": Hall=1.3.0 gives Hall and 1.3.0, while "Hall", "=1.3.0" and "Hall="
    // are refused. Whether the module exists and the version is well formed is left to RunBuild.
    const size_t eq = pair.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == pair.size()) {
      err << "quill-pack build: --module-version wants NAME=VERSION, not '" << pair << "'\n";
      return cli::kUsageError;
    }
    // If a name is given twice, the later version replaces the earlier one.
    options.moduleVersions[pair.substr(0, eq)] = pair.substr(eq + 1);
  }
  // The parser lets only zstd and none through, so anything that is not zstd must be none. A new
  // method needs a change both here and in the option's check.
  options.compression = arguments.compress == "zstd" ? platform::Compression::Zstd
                                                     : platform::Compression::None;
  // Without the option the choice stays empty, and RunBuild can then refuse a Hall build that
  // would collide with a rollout.
  if (arguments.rollout) {
    options.rollout = *arguments.rollout == "end" ? RolloutChoice::End : RolloutChoice::Carry;
  }
  // Filled by position. The four arguments have the same type, so swapping two would still compile
  // and put addresses in the wrong fields.
  options.serverList = {arguments.appDownload, arguments.verifying, arguments.logserver,
                        arguments.serverlist};
  // Quiet: warnings and errors only; normal: the steps as they happen and the report; verbose:
  // every bundle too.
  const platform::ConsoleLevel level = arguments.level;
  // When quiet, the callback stays empty, and BuildOne and WriteOne test for that before calling
  // it.
  if (level != platform::ConsoleLevel::Quiet) {
    options.progress = [&out, level](const std::string& line, bool detail) {
      // endl flushes each line, so a step shows while its work is still running, even when the
      // output is a pipe.
      if (!detail || level == platform::ConsoleLevel::Debug) out << line << std::endl;
    };
  }
  auto report = RunBuild(options);
  if (!report) {
    err << "quill-pack: " << report.Error().message << "\n";
    return 1;
  }
  // Warnings come before the quiet exit, so --quiet hides the report but never these.
  for (const std::string& warning : report->warnings) err << "warning: " << warning << "\n";
  if (level == platform::ConsoleLevel::Quiet) return 0;
  for (const std::string& line : report->lines) out << line << "\n";
  return 0;
}

void AddBuildCommand(cli::Tool& tool) {
  auto arguments = std::make_shared<BuildArguments>();
  CLI::App& build = tool.AddCommand(
      "build", "Pack an authoring folder into bundles, manifests and stamps",
      [arguments](std::ostream& out, std::ostream& err) { return Build(*arguments, out, err); });
  // A reference into the shared object, not a copy: the parser stores the addresses of these
  // fields and writes to them after this function has returned.
  BuildOptions& o = arguments->options;
  build.add_option("--assets", o.assetsRoot,
                   "Authoring folder: the one holding AssetsPackage/, or the module folders (Hall/, "
                   "...) themselves, as quill dev takes it")
      ->required()
      ->check(CLI::ExistingDirectory);
  build.add_option("--out", o.packageRoot,
                   "Packaged root to write <Module>_AB/ into (leave out for server-only modules)");
  build.add_option("--server-root", o.serverRoot, "Update service folder to publish into");
  build.add_option("--module", o.modules, "Pack only this module (repeatable; default: all)");
  build.add_option("--res-version", o.resVersion,
                   "Content version of every module (three dot-separated numbers)");
  build.add_option("--module-version", arguments->moduleVersions,
                   "NAME=VERSION: a module's own version (repeatable)");
  build.add_option("--app-version", o.appVersion, "Application version (Hall's stamp)");
  build.add_option("--channel", o.channel, "Channel name stamped into Hall")->capture_default_str();
  build.add_option("--compress", arguments->compress, "Compression of the assets")
      ->check(CLI::IsMember({"zstd", "none"}))
      ->capture_default_str();
  // The file's existence is checked during parsing; whether it holds a usable key shows only when
  // the build reads it.
  build.add_option("--sign", o.signingKey, "Ed25519 private key (PEM) to sign the manifests with")
      ->check(CLI::ExistingFile);
  build.add_flag("--force", o.force,
                 "Replace a version already on the server (one devices were offered only with the same bundles)");
  build.add_flag("--unsigned", o.publishUnsigned,
                 "Without --sign, replace a signed server list with an unsigned one (shells with a key refuse it)");
  // Bound to text and not to the enum; Build translates it. The list of allowed words here and the
  // comparison there must stay in step.
  build.add_option("--rollout", arguments->rollout,
                   "While a rollout runs: end it (the new Hall version goes to every device) or carry it "
                   "(the new version takes the rollout's place at its share)")
      ->check(CLI::IsMember({"end", "carry"}));
  build.add_flag("--stage", o.stage,
                 "Put the versions on the server without publishing them (see quill-pack release promote)");
  // Has an effect only with --server-root, since patches are made from versions already there. 0
  // turns them off, and the shown default comes from BuildOptions.
  build.add_option("--patch-versions", o.patchVersions,
                   "With --server-root: patch changed bundles from this many earlier versions (0: none)")
      ->check(CLI::Range(0, 100))
      ->capture_default_str();
  build.add_option("--bundle-format", o.bundleFormat,
                   "Newest bundle format to write: 1 (every shell reads it); 2 cuts large compressed assets "
                   "into frames, for content only shells that read format 2 receive")
      ->check(CLI::Range(1, 2))
      ->capture_default_str();
  build.add_option("--jobs", o.threads, "Threads that compress bundles and make patches (0: one per core)")
      ->check(CLI::Range(0, 1024))
      ->capture_default_str();
  build.add_flag("--allow-downgrade", o.allowDowngrade,
                 "Publish a version lower than the one the server publishes");
  // The flag callbacks below capture this reference. It names a field of the shared object, so it
  // stays valid when they run during parsing.
  platform::ConsoleLevel& level = arguments->level;
  // The option is kept so that --verbose can exclude it: giving both is a parse error and not a
  // matter of which came last.
  CLI::Option* quiet = build.add_flag_callback(
      "--quiet", [&level] { level = platform::ConsoleLevel::Quiet; },
      "Print only warnings and errors (no steps, no report)");
  build.add_flag_callback("--verbose", [&level] { level = platform::ConsoleLevel::Debug; },
                          "Also print every bundle as it is packed")
      ->excludes(quiet);
  build.add_option("--build-settings", o.buildSettings,
                   "Build settings to write into the package with --out (default: build_settings.json "
                   "of the authoring folder, when there is one); --sign adds update.manifestPublicKey")
      ->check(CLI::ExistingFile);
  // expected(1) makes each --setting take exactly one word, so it does not swallow what follows,
  // and TakeAll gathers the repeats in order. "--setting a=1 --setting b=2" gives two entries.
  build.add_option("--setting", o.settings,
                   "KEY=VALUE: a build setting for the package (dotted key, JSON value or text; "
                   "repeatable), over the build settings file")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->expected(1);
  // This and the next three change fields of the server list, so they matter only to a build with
  // --server-root. The check refuses anything that is not an HTTP address before the build starts.
  build.add_option("--app-download", arguments->appDownload, "Server list: application download")
      ->check(cli::HttpUrl());
  build.add_option("--verifying", arguments->verifying, "Server list: verifying service")
      ->check(cli::HttpUrl());
  build.add_option("--logserver", arguments->logserver, "Server list: log service")
      ->check(cli::HttpUrl());
  build.add_option("--serverlist", arguments->serverlist, "Server list: game server list")
      ->check(cli::HttpUrl());
}

void AddNewCommand(cli::Tool& tool) {
  // A plain shared string is enough, as the folder is the only thing this command is told.
  auto dir = std::make_shared<std::string>();
  CLI::App& command = tool.AddCommand(
      "new",
      "Write a complete, minimal game into a new folder: the Hall module's scripts, the launch "
      "prefabs every packaged run needs, a first screen and build_settings.json",
      [dir](std::ostream& out, std::ostream& err) {
        auto written = WriteNewGame(*dir);
        if (!written) {
          err << "quill-pack new: " << written.Error().message << "\n";
          return 1;
        }
        for (const std::string& file : *written) out << "wrote " << *dir << "/" << file << "\n";
        // Both suggestions repeat the folder as the user typed it, so they work from the same
        // working directory.
        out << "next: quill dev " << *dir << "   (or quill-pack build --assets " << *dir << " ...)\n";
        return 0;
      });
  command.add_option("dir", *dir, "The folder to make (new or empty)")->required();
}

void AddKeygenCommand(cli::Tool& tool) {
  auto prefix = std::make_shared<std::string>();
  CLI::App& keygen = tool.AddCommand(
      "keygen", "Make an Ed25519 signing key: PREFIX.key (private) and PREFIX.pub (hex)",
      [prefix](std::ostream& out, std::ostream& err) {
        // The prefix keys/game gives keys/game.key and keys/game.pub. Only the public half comes
        // back and is printed, so the private key does not reach a terminal or a log.
        auto hex = GenerateKeyFiles(*prefix);
        if (!hex) {
          err << "quill-pack: " << hex.Error().message << "\n";
          return 1;
        }
        out << "public key " << *hex << "\n";
        return 0;
      });
  keygen.add_option("--out", *prefix, "Path prefix of the two key files")->required();
}

struct InspectArguments {
  std::string file;
  // Kept as text because it may be the key itself or the name of a file; ReadPublicKey sorts that
  // out when the command runs.
  std::optional<std::string> publicKey;
  std::optional<std::string> dump;
};

void AddInspectCommand(cli::Tool& tool) {
  auto arguments = std::make_shared<InspectArguments>();
  CLI::App& inspect = tool.AddCommand(
      "inspect", "Describe a file quill-pack wrote (bundle, manifest, server list, size list, stamp), or write one asset",
      [arguments](std::ostream& out, std::ostream& err) {
        // Starts without a key, which is filled in below only if one was given and could be read.
        InspectOptions options{arguments->file, std::nullopt, arguments->dump};
        if (arguments->publicKey) {
          auto key = ReadPublicKey(*arguments->publicKey);
          if (!key) {
            err << "quill-pack inspect: " << key.Error().message << "\n";
            // A key that cannot be read is a mistake in the arguments, so it returns the usage
            // code and the file is not inspected at all.
            return cli::kUsageError;
          }
          options.publicKey = *key;
        }
        // RunInspect does its own printing, and its return value becomes the exit code unchanged.
        return RunInspect(options, out, err);
      });
  inspect.add_option("file", arguments->file, "The file to describe")
      ->required()
      ->check(CLI::ExistingFile);
  inspect.add_option("--public-key", arguments->publicKey,
                     "Check manifest signatures with this key (64 hex characters or a .pub file)");
  inspect.add_option("--dump", arguments->dump,
                     "Write this asset's bytes to stdout instead: its name in the bundle or its asset "
                     "path (Hall/Textures/banner.png), found through the path map beside the file");
}

struct ReleaseArguments {
  ReleaseOptions options;
  // Set by the callback of the subcommand that was parsed. The release handler chooses its action
  // from this text.
  std::string command;  // the release subcommand chosen
  std::string version;
  // 100 means every device. Only promote passes it on; the other actions ignore it.
  int percent = 100;
};

// The common ending of all four release actions. Since the whole result is known before anything
// is printed, a failed action writes nothing to out.
int PrintLines(const platform::BundleResult<std::vector<std::string>>& lines, std::ostream& out, std::ostream& err) {
  if (!lines) {
    err << "quill-pack release: " << lines.Error().message << "\n";
    return 1;
  }
  for (const std::string& line : *lines) out << line << "\n";
  return 0;
}

void AddReleaseCommand(cli::Tool& tool) {
  auto arguments = std::make_shared<ReleaseArguments>();
  CLI::App& release = tool.AddCommand(
      "release", "Promote, roll back or halt what the update service offers, with its history",
      [arguments](std::ostream& out, std::ostream& err) {
        const ReleaseOptions& o = arguments->options;
        if (arguments->command == "list") return PrintLines(ReleaseList(o), out, err);
        if (arguments->command == "promote") {
          return PrintLines(ReleasePromote(o, arguments->version, arguments->percent), out, err);
        }
        if (arguments->command == "rollback") return PrintLines(ReleaseRollback(o), out, err);
        if (arguments->command == "halt") return PrintLines(ReleaseHalt(o), out, err);
        // Reached only if no known command was stored. require_subcommand below normally stops
        // that case during parsing, so this mainly catches a subcommand added without a branch
        // here.
        err << "quill-pack release: give list, promote VERSION, rollback or halt\n";
        return cli::kUsageError;
      });
  ReleaseOptions& o = arguments->options;
  release.add_option("--server-root", o.serverRoot, "Update service folder")->required()->check(CLI::ExistingDirectory);
  release.add_option("--app-version", o.appVersion, "Application version whose server list changes")->required();
  release.add_option("--sign", o.signingKey, "Ed25519 private key (PEM) to sign the new server list with")
      ->check(CLI::ExistingFile);
  // Exactly one action for each run, so promote and halt cannot be combined.
  release.require_subcommand(1);
  // The folder, version and key may follow the subcommand's own words.
  release.fallthrough(true);
  // Makes the callback that stores a subcommand's name. It keeps only the pointer, which is sound
  // because string literals live as long as the program, and the name must match a comparison in
  // the handler above.
  const auto chosen = [arguments](const char* name) {
    return [arguments, name] { arguments->command = name; };
  };
  release.add_subcommand("list", "The published version, a rollout, the halt flag and the history")
      ->callback(chosen("list"))->fallthrough(true);
  // Kept in a variable, unlike the others, because this subcommand alone has arguments of its own.
  CLI::App* promote = release.add_subcommand("promote", "Publish VERSION, to every device or to --percent of them");
  promote->callback(chosen("promote"))->fallthrough(true);
  // "promote 1.4.0 --percent 20" offers 1.4.0 to a fifth of the devices; without --percent it goes
  // to all of them.
  promote->add_option("version", arguments->version, "The resource version to publish")->required();
  promote->add_option("--percent", arguments->percent, "Share of the devices, 1 to 100")
      ->check(CLI::Range(1, 100))
      ->capture_default_str();
  release.add_subcommand("rollback", "Stop a rollout, or publish the version the last promotion replaced")
      ->callback(chosen("rollback"))->fallthrough(true);
  release.add_subcommand("halt", "Keep every device on what it runs until the next promote")->callback(chosen("halt"))->fallthrough(true);
}

void AddVerifyCommand(cli::Tool& tool) {
  auto options = std::make_shared<VerifyOptions>();
  CLI::App& verify = tool.AddCommand(
      "verify", "Check a package and an update service folder before publishing",
      [options](std::ostream& out, std::ostream& err) {
        // Verification returns a report and not an error, so one failed check does not hide the
        // rest: passed checks go to out, failed ones to err.
        const VerifyReport report = RunVerify(*options);
        for (const std::string& line : report.checked) out << "ok    " << line << "\n";
        for (const std::string& line : report.failures) err << "FAIL  " << line << "\n";
        // A single failure is enough for exit code 1, which lets a script stop before publishing.
        return report.failures.empty() ? 0 : 1;
      });
  verify.add_option("--package", options->packageRoot, "Packaged root (the folder holding Hall_AB/)")
      ->required()
      ->check(CLI::ExistingDirectory);
  verify.add_option("--server", options->serverRoot, "Update service folder")->required()->check(CLI::ExistingDirectory);
}

}  // namespace

// Every command must be registered before Run, which parses the arguments and calls the chosen
// handler. The streams are parameters, so a caller can capture the output instead of using the
// console.
int RunPackCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  cli::Tool tool("quill-pack", "The content pipeline: builds, signs and inspects asset bundles");
  AddBuildCommand(tool);
  AddNewCommand(tool);
  AddKeygenCommand(tool);
  AddInspectCommand(tool);
  AddReleaseCommand(tool);
  AddVerifyCommand(tool);
  return tool.Run(args, out, err);
}

}  // namespace quill::pack
