#pragma once
// Marks on a launch's timeline: where the seconds between the process start and the game go. Each
// mark is a detail line "timeline <seconds> frame <n> <what>" (seconds since the process began,
// the running engine's frame count, 0 without an engine), shown at the debug console level; the
// launch benchmark reads them.
//
// Threads: any thread may mark (a line from another thread reaches the log's subscribers at the
// next frame, as every log line does).
#include <string>
#include <string_view>

#include "platform/SourceLocation.h"

namespace quill::platform {

// Seconds since the process began: since this library's static initialisation, which runs before
// main.
double SecondsSinceProcessStart();

void MarkTimeline(std::string_view what, SourceLocation where = SourceLocation::current());
// The last mark made (at any console level), or empty before the first: the phase a launch is in.
std::string LastTimelineMark();

}  // namespace quill::platform
