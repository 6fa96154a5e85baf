// Linked into every fuzz target: the shell's log lines are not written to the console, so that
// the fuzzer's own output (and a crash report) is all a run prints. A decoder that refuses an input
// logs why; over millions of inputs that would be gigabytes of the same refusals. Subscribers of the
// log stream still get every line.
#include "platform/Log.h"

namespace {

const bool kQuiet = [] {
  quill::platform::LogStream::Instance().SetConsoleOutput(false);
  return true;
}();

}  // namespace
