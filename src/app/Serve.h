#pragma once
// `quill serve DIR`: the update service for the demo and the tests — the files below DIR over HTTP
// (or HTTPS with a certificate and key) on a loopback address, until interrupted.
#include "app/CommandLine.h"

namespace quill::app {

// Flags: --port N (0 or absent: a free port), --host ADDR (default 127.0.0.1), --cert FILE and
// --key FILE for HTTPS, --port-file FILE to write the chosen port to. Returns the exit code.
int Serve(const CommandLine& line);

}  // namespace quill::app
