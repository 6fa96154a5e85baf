#pragma once
// Every script error of the process in sight: each error that comes back to native code (a
// failed entry script, event, per-frame function or callback) is printed to the console at once
// with its position and traceback, and counted. The same error again and again (a per-frame
// function failing every frame) is printed once; "…repeated N times" follows when another error
// comes or the run ends. In strict mode the first error also asks the engine to quit. A call
// interrupted because the application is stopping is printed as such and not counted. Tracebacks
// show the scripts' frames: those of the shell's own calls into the scripts are left out.
//
// Main thread only, like the Lua environment.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace quill {

namespace platform::lua {
struct CallError;
}

class ScriptErrors {
 public:
  static void Report(const platform::lua::CallError& error);
  // Prints the pending repeat count, if any.
  static void Flush();
  // Errors reported since the last Reset, repeats included.
  static int64_t Count();
  // The last error as printed (message, then traceback); empty when none since the last Reset.
  static const std::string& Last();
  static void SetStrict(bool strict);
  static bool Strict();
  // Gives, for a script's path in its module ("Hall/Lua/GameMain.lua"), the file to print in its
  // place (a development session's file on disk), or nothing to keep it. Empty: keep every path.
  using PathResolver = std::function<std::optional<std::string>(const std::string& scriptPath)>;
  static void SetPathResolver(PathResolver resolve);
  // Where errors are printed (the standard error stream by default); tests capture it.
  static void SetOutput(std::ostream* out);
  static void Reset();
};

}  // namespace quill
