#pragma once
// Opening an address with the operating system's handler for it (the browser, the store).
//
// Only http and https addresses are handed on; anything else (no scheme, file:, a leading "-"
// that a handler would read as an option) is refused with a logged error. On this desktop
// platform the address goes to `xdg-open` as its one argument, started without a shell and not
// waited for; without `xdg-open` on PATH the address is written to the log instead.
//
// Main thread only.
#include <functional>
#include <string>
#include <string_view>

namespace quill::platform {

// True when the address was handed on (or logged in place of a missing handler); false when it was
// refused or the handler could not be started.
bool OpenUrl(std::string_view address);

// Whether OpenUrl would hand `address` on.
bool IsOpenableUrl(std::string_view address);

// Tests: replaces the step that starts the system's handler; an empty function restores it. The
// address check runs before it either way.
using UrlOpener = std::function<bool(const std::string& address)>;
void SetUrlOpener(UrlOpener opener);

}  // namespace quill::platform
