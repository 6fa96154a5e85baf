/*
 * Turns failed script calls into console text and folds consecutive identical errors into a count.
 * Report rewrites script paths, drops shell frames and compares the result with the last printed
 * text, then prints it or adds a repeat. A pending count comes out on a different error, a stopped
 * call or Flush, so Flush has to run before the process ends. Everything shares one unlocked state
 * object.
 */
#include "luahost/ScriptErrors.h"

#include <iostream>
#include <regex>
#include <sstream>
#include <string_view>

#include "platform/Engine.h"
#include "platform/lua/Handles.h"

namespace quill {

namespace {

// The stream is borrowed, not owned, so it must outlive its use here.
struct Errors {
  std::ostream* out = &std::cerr;
  ScriptErrors::PathResolver resolve;
  bool strict = false;
  int64_t count = 0;
  std::string last;       // message and traceback of the last printed error
  int64_t repeats = 0;    // of `last`, not yet printed
};

Errors& State() {
  static Errors errors;
  return errors;
}

// The chunks the shell runs to call into the scripts ("GameMain.Start()"): not the author's frames.
bool IsShellFrame(std::string_view line) {
  // The second test needs the whole line to match: a frame such as "[C]: in function 'error'"
  // stays.
  return line.find("[string \"chunk\"]") != std::string_view::npos || line == "\t[C]: in ?";
}

std::string WithoutShellFrames(const std::string& traceback) {
  std::istringstream lines(traceback);
  std::string kept, line;
  while (std::getline(lines, line)) {
    if (IsShellFrame(line)) continue;
    if (!kept.empty()) kept += "\n";
    kept += line;
  }
  return kept;
}

// Each "<Module>/Lua/<path>.lua:" position with the resolver's file in its place.
std::string Resolved(const Errors& errors, const std::string& text) {
  if (!errors.resolve) return text;
  // Compiled once. In "Hall/Lua/GameMain.lua:12: boom" the resolver gets the path without its
  // colon, which is added back below, and "12: boom" is copied unchanged.
  static const std::regex position(R"(([A-Za-z0-9_]+/Lua/[^\s:'"]+\.lua):)");
  std::string out;
  auto from = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), position), end; it != end; ++it) {
    const std::smatch& match = *it;
    out.append(from, match[0].first);
    out += errors.resolve(match[1].str()).value_or(match[1].str()) + ":";
    from = match[0].second;
  }
  out.append(from, text.cend());
  return out;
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
  std::string text = Resolved(errors, error.message);
  if (!error.traceback.empty()) text += "\n" + Resolved(errors, WithoutShellFrames(error.traceback));
  // For errors A, A, A, B this prints A, then "repeated 2 times", then B; A, B, A prints all three
  // in full. The count must be printed before last is replaced, since it belongs to the old text.
  if (text == errors.last) {
    ++errors.repeats;
  } else {
    PrintRepeats(errors);
    errors.last = text;
    *errors.out << "script error: " << text << "\n" << std::flush;
  }
  // Reached for repeats too; without an engine the error is only printed or counted.
  if (errors.strict) {
    if (platform::Engine* engine = platform::Engine::CurrentOrNull()) engine->RequestQuit();
  }
}

void ScriptErrors::Flush() { PrintRepeats(State()); }

int64_t ScriptErrors::Count() { return State().count; }

const std::string& ScriptErrors::Last() { return State().last; }

void ScriptErrors::SetStrict(bool strict) { State().strict = strict; }

bool ScriptErrors::Strict() { return State().strict; }

void ScriptErrors::SetPathResolver(PathResolver resolve) { State().resolve = std::move(resolve); }

void ScriptErrors::SetOutput(std::ostream* out) { State().out = out != nullptr ? out : &std::cerr; }

// Drops a pending repeat count unprinted. Strict mode, the resolver and the output stream are
// kept.
void ScriptErrors::Reset() {
  Errors& errors = State();
  errors.count = 0;
  errors.last.clear();
  errors.repeats = 0;
}

}  // namespace quill
