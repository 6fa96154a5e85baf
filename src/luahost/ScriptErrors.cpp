#include "luahost/ScriptErrors.h"

#include <iostream>

#include "platform/Engine.h"
#include "platform/lua/Handles.h"

namespace quill {

namespace {

struct Errors {
  std::ostream* out = &std::cerr;
  bool strict = false;
  int64_t count = 0;
  std::string last;       // message and traceback of the last printed error
  int64_t repeats = 0;    // of `last`, not yet printed
};

Errors& State() {
  static Errors errors;
  return errors;
}

void PrintRepeats(Errors& errors) {
  if (errors.repeats == 0) return;
  *errors.out << "script error: \xE2\x80\xA6repeated " << errors.repeats
              << (errors.repeats == 1 ? " time" : " times") << "\n"
              << std::flush;
  errors.repeats = 0;
}

}  // namespace

void ScriptErrors::Report(const platform::lua::CallError& error) {
  Errors& errors = State();
  if (error.stopped) {  // the application stopping, not the script's fault
    PrintRepeats(errors);
    *errors.out << "script stopped: " << error.message << "\n" << std::flush;
    return;
  }
  ++errors.count;
  std::string text = error.message;
  if (!error.traceback.empty()) text += "\n" + error.traceback;
  if (text == errors.last) {
    ++errors.repeats;
  } else {
    PrintRepeats(errors);
    errors.last = text;
    *errors.out << "script error: " << text << "\n" << std::flush;
  }
  if (errors.strict) {
    if (platform::Engine* engine = platform::Engine::CurrentOrNull()) engine->RequestQuit();
  }
}

void ScriptErrors::Flush() { PrintRepeats(State()); }

int64_t ScriptErrors::Count() { return State().count; }

void ScriptErrors::SetStrict(bool strict) { State().strict = strict; }

bool ScriptErrors::Strict() { return State().strict; }

void ScriptErrors::SetOutput(std::ostream* out) { State().out = out != nullptr ? out : &std::cerr; }

void ScriptErrors::Reset() {
  Errors& errors = State();
  errors.count = 0;
  errors.last.clear();
  errors.repeats = 0;
}

}  // namespace quill
