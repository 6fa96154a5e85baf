#pragma once
// Named points inside the shell's multi-step changes of stored files (a rollback, say), where a
// test can make the process end as a crash or the system would, to check that the next start
// repairs what the change left. Development and tests only.
//
// With QUILL_FAULT_POINT="<name>" in the environment, the process raises SIGKILL when it reaches
// the point <name>; "<name>:<signal number>" raises that signal instead. Without the variable (the
// player's case), reaching a point does nothing. The variable is read once.
//
// Any thread.
#include <string_view>

namespace quill::platform {

void ReachFaultPoint(std::string_view name);

}  // namespace quill::platform
