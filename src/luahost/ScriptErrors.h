#pragma once
// Every script error of the process in sight: each error that comes back to native code (a
// failed entry script, event, per-frame function or callback) is printed to the console at once
// with its position and traceback, and counted. The same error again and again (a per-frame
// function failing every frame) is printed once; "…repeated N times" follows when another error
// comes or the run ends. In strict mode the first error also asks the engine to quit. A call
// interrupted because the application is stopping is printed as such and not counted.
//
// Main thread only, like the Lua environment.
#include <cstdint>
#include <iosfwd>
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
  static void SetStrict(bool strict);
  static bool Strict();
  // Where errors are printed (the standard error stream by default); tests capture it.
  static void SetOutput(std::ostream* out);
  static void Reset();
};

}  // namespace quill
