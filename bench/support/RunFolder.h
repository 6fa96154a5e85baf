#pragma once
// The one folder a benchmark run writes in, so that runs at once never share a name: made on
// first use with mkdtemp under $TMPDIR (else /tmp) and removed with everything in it when the
// process ends, also when it is killed (a small watcher process removes it once this one is gone).
#include <filesystem>

namespace bench {

// The run's folder; the first call makes it. Exits the process with a message when it cannot.
// Thread-safe.
const std::filesystem::path& RunFolder();

// Leaves the folder in place at exit (so that logs named in a failure message can be read) and
// prints where it is on stderr.
void KeepRunFolder();

}  // namespace bench
