#pragma once
// The command line of quill-pack (`quill-pack --help`, `quill-pack build --help`, ...):
//   quill-pack build --assets DIR [--out DIR] [--server-root DIR] [--module NAME]...
//                    --res-version V [--module-version NAME=V]... [--app-version V]
//                    [--channel NAME] [--compress zstd|none] [--sign KEY.key] [--unsigned]
//                    [--force] [--allow-downgrade] [--stage] [--rollout end|carry]
//                    [--app-download URL] [--verifying URL] [--logserver URL] [--serverlist URL]
//   quill-pack keygen --out PREFIX            writes PREFIX.key and PREFIX.pub
//   quill-pack inspect FILE [--public-key HEX|FILE.pub] [--dump ASSET]
#include <ostream>
#include <string>
#include <vector>

namespace quill::pack {

// Runs one command; returns the process exit code (0 ok, 1 failure, 2 usage error).
int RunPackCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace quill::pack
