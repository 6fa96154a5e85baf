#pragma once
// `quill serve DIR`: the update service for the demo and the tests — the files below DIR over HTTP
// (or HTTPS with a certificate and key) on a loopback address, until interrupted.
#include <optional>
#include <string>

#include "platform/Log.h"

namespace quill::cli {
class Tool;
}

namespace quill::app {

struct ServeOptions {
  std::string root;                     // the folder to serve
  int port = 0;                         // 0: a free port
  std::string host = "127.0.0.1";
  std::optional<std::string> cert;      // with key: HTTPS
  std::optional<std::string> key;
  std::optional<std::string> portFile;  // the chosen port is written here once listening
  std::optional<std::string> faults;    // a rules file of network faults to inject (FaultRules.h)
  double readTimeout = 10;              // seconds for a request head to arrive (ServeConnections.h)
  double keepAlive = 5;                 // seconds a connection may wait idle between requests
  int maxConnections = 512;
  platform::ConsoleLevel consoleLevel = platform::ConsoleLevel::Normal;
};

// One request as the log shows it: "GET /version/list.json 200 512 B 0.4 ms".
std::string RequestLine(const std::string& method, const std::string& path, int status,
                        size_t bytes, double milliseconds);

// Adds `serve` with its options to the tool.
void AddServeCommand(cli::Tool& tool);

// Serves until SIGINT or SIGTERM; returns the exit code.
int Serve(const ServeOptions& options);

}  // namespace quill::app
