#include "app/Serve.h"

#include <httplib.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "cli/Tool.h"

namespace quill::app {

namespace {

std::atomic<bool> gStop{false};
extern "C" void OnServeSignal(int) { gStop = true; }

std::unique_ptr<httplib::Server> MakeServer(const ServeOptions& options) {
  if (options.cert && options.key) {
    return std::make_unique<httplib::SSLServer>(options.cert->c_str(), options.key->c_str());
  }
  return std::make_unique<httplib::Server>();
}

}  // namespace

void AddServeCommand(cli::Tool& tool) {
  auto options = std::make_shared<ServeOptions>();
  CLI::App& serve = tool.AddCommand(
      "serve", "Serve the files of a folder over HTTP or HTTPS until interrupted",
      [options](std::ostream&, std::ostream&) { return Serve(*options); });
  serve.add_option("dir,--dir", options->root, "Folder to serve")
      ->required()
      ->check(CLI::ExistingDirectory);
  serve.add_option("--port", options->port, "Port to listen on; 0 picks a free one")
      ->check(cli::NumberIn(0, 65535))
      ->capture_default_str();
  serve.add_option("--host", options->host, "Address to listen on")->capture_default_str();
  CLI::Option* cert = serve.add_option("--cert", options->cert, "Certificate (PEM) for HTTPS")
                          ->check(CLI::ExistingFile);
  CLI::Option* key = serve.add_option("--key", options->key, "Private key (PEM) of the certificate")
                         ->check(CLI::ExistingFile);
  cert->needs(key);
  key->needs(cert);
  serve.add_option("--port-file", options->portFile,
                   "Write the port to this file once listening");
}

int Serve(const ServeOptions& options) {
  auto server = MakeServer(options);
  if (!server->is_valid()) {
    std::cerr << "quill serve: the certificate or key cannot be used\n";
    return 1;
  }
  // Static files only; the library refuses paths that leave the folder.
  if (!server->set_mount_point("/", options.root)) {
    std::cerr << "quill serve: cannot serve " << options.root << "\n";
    return 1;
  }
  server->set_keep_alive_max_count(100);
  // Small answers (the server list, the size list) go out at once, not after the peer's ACK.
  server->set_tcp_nodelay(true);
  const std::string& host = options.host;
  const int port = options.port > 0
                       ? (server->bind_to_port(host.c_str(), options.port) ? options.port : -1)
                       : server->bind_to_any_port(host.c_str());
  if (port <= 0) {
    std::cerr << "quill serve: cannot listen on " << host << ":" << options.port << "\n";
    return 1;
  }
  if (options.portFile) {
    std::ofstream file(*options.portFile);
    file << port << "\n";
    if (!file.flush()) {
      std::cerr << "quill serve: cannot write the port to " << *options.portFile << "\n";
      return 1;
    }
  }
  const bool tls = options.cert.has_value();
  std::cout << "quill serve: " << options.root << " on " << (tls ? "https" : "http") << "://"
            << host << ":" << port << "/" << std::endl;

  std::signal(SIGINT, OnServeSignal);
  std::signal(SIGTERM, OnServeSignal);
  std::thread listening([&] { server->listen_after_bind(); });
  while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  server->stop();
  listening.join();
  return 0;
}

}  // namespace quill::app
