// The test servers run on the distribution's cpp-httplib, a shared library built without
// ThreadSanitizer: its own synchronisation is invisible to the sanitizer, which then reports races
// between the server's threads inside that library. Only those are silenced; every frame of our
// own code stays checked. Linked into every test binary (cmake/Quill.cmake).
// The window tests draw through the system's software renderer, whose worker threads synchronise in
// the same invisible way; its races are silenced likewise.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libcpp-httplib.so\nrace:swrast_dri.so\n";
}

// The window tests open a real window: the desktop's message bus library, which the window system
// starts, keeps allocations until the process ends that the leak checker reports. Only that
// library is silenced.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
