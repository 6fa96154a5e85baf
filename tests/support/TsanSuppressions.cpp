// Linked into every test binary (cmake/Quill.cmake), so a test binary run on its own is checked as
// under scripts/test.sh.
//
// ThreadSanitizer sees only what instrumented code does. Two system libraries the tests run on are
// built without it and synchronise where it cannot see: the HTTP server library (its function-local
// static regular expressions are initialised under a guard it does not see, then read through
// memcmp, which it does see), and the software renderer the window tests draw through (its worker
// threads destroy and lock mutexes it hands between them). Only the calls those libraries make
// themselves (memcmp, the mutex calls) are left unchecked: every access of our own code is checked,
// also where the library calls back into it (a handler of the test servers), so a race between two
// of the server's threads in our code is reported.
//
// One standard-library routine is left out by name: the character narrowing cache of the C++ locale
// (std::ctype<char>::narrow), which every thread that builds a regular expression fills in lazily
// with the same bytes. The HTTP server's threads build theirs at once, so the cache's benign writes
// race; the cache is the library's, not ours.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so\ncalled_from_lib:swrast_dri.so\nrace:std::ctype<char>::narrow\n";
}

// The window tests open a real window: the desktop's message bus library, which the window system
// starts, keeps allocations until the process ends that the leak checker reports. Only that
// library is silenced.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
