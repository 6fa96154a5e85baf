#include "app/Serve.h"

#include <httplib.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

namespace quill::app {

namespace {

std::atomic<bool> gStop{false};
extern "C" void OnServeSignal(int) { gStop = true; }

std::unique_ptr<httplib::Server> MakeServer(const CommandLine& line) {
  const auto cert = line.Flag("cert");
  const auto key = line.Flag("key");
  if (cert && key) return std::make_unique<httplib::SSLServer>(cert->c_str(), key->c_str());
  return std::make_unique<httplib::Server>();
}

}  // namespace

int Serve(const CommandLine& line) {
  const auto root = line.Flag("dir");
  if (!root || !std::filesystem::is_directory(*root)) {
    std::cerr << "quill serve: give the folder to serve (quill serve --dir DIR)\n";
    return 2;
  }
  auto server = MakeServer(line);
  if (!server->is_valid()) {
    std::cerr << "quill serve: the certificate or key cannot be used\n";
    return 1;
  }
  // Static files only; the library refuses paths that leave the folder.
  if (!server->set_mount_point("/", *root)) {
    std::cerr << "quill serve: cannot serve " << *root << "\n";
    return 1;
  }
  server->set_keep_alive_max_count(100);
  // Small answers (the server list, the size list) go out at once, not after the peer's ACK.
  server->set_tcp_nodelay(true);
  const std::string host = line.Flag("host").value_or("127.0.0.1");
  const int wanted = static_cast<int>(line.Number("port", 0));
  const int port = wanted > 0 ? (server->bind_to_port(host.c_str(), wanted) ? wanted : -1)
                              : server->bind_to_any_port(host.c_str());
  if (port <= 0) {
    std::cerr << "quill serve: cannot listen on " << host << ":" << wanted << "\n";
    return 1;
  }
  if (const auto portFile = line.Flag("port-file")) std::ofstream(*portFile) << port << "\n";
  const bool tls = line.Has("cert") && line.Has("key");
  std::cout << "quill serve: " << *root << " on " << (tls ? "https" : "http") << "://" << host
            << ":" << port << "/" << std::endl;

  std::signal(SIGINT, OnServeSignal);
  std::signal(SIGTERM, OnServeSignal);
  std::thread listening([&] { server->listen_after_bind(); });
  while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  server->stop();
  listening.join();
  return 0;
}

}  // namespace quill::app
