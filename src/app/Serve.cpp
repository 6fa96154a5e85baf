#include "app/Serve.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <memory>
#include <thread>

#include "app/FaultRules.h"
#include "app/ServeCaching.h"
#include "cli/Tool.h"
#include "platform/Log.h"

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

using SteadyTime = std::chrono::steady_clock::time_point;

// Each request is served on one worker thread from routing to the log line.
thread_local SteadyTime tRequestStart{};

// One line per request once its answer is written; the faults, when given, before the answer.
void LogEachRequest(httplib::Server& server, FaultInjector* faults) {
  server.set_pre_routing_handler([faults](const httplib::Request& request, httplib::Response& response) {
    tRequestStart = std::chrono::steady_clock::now();
    if (faults != nullptr) return faults->Apply(request, response);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
    double milliseconds = -1;  // a request refused before routing has no start time
    if (tRequestStart != SteadyTime{}) {
      milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                               tRequestStart)
                         .count();
      tRequestStart = SteadyTime{};
    }
    size_t bytes = response.body.size();
    if (bytes == 0 && response.has_header("Content-Length")) {
      bytes = std::strtoull(response.get_header_value("Content-Length").c_str(), nullptr, 10);
    }
    platform::Log(RequestLine(request.method, request.path, response.status, bytes, milliseconds));
  });
}

}  // namespace

std::string RequestLine(const std::string& method, const std::string& path, int status,
                        size_t bytes, double milliseconds) {
  std::string line = method + " " + path + " " + std::to_string(status) + " " +
                     std::to_string(bytes) + " B ";
  if (milliseconds < 0) return line + "-";
  char time[32];
  std::snprintf(time, sizeof time, "%.1f ms", milliseconds);
  return line + time;
}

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
  serve.add_option("--faults", options->faults,
                   "Inject the network faults of this rules file (development only)")
      ->check(CLI::ExistingFile);
  cli::AddConsoleLevelOptions(serve, options->consoleLevel);
}

namespace {

// The injector of the rules file, or null with the reason on stderr.
std::unique_ptr<FaultInjector> LoadFaults(const ServeOptions& options, bool* failed) {
  *failed = false;
  if (!options.faults) return nullptr;
  std::ifstream in(*options.faults, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  auto rules = ParseFaultRules(text, &error);
  if (!in || !rules) {
    std::cerr << "quill serve: " << *options.faults << ": " << (in ? error : "cannot be read") << "\n";
    *failed = true;
    return nullptr;
  }
  auto injector = std::make_unique<FaultInjector>(options.root);
  for (FaultRule& rule : *rules) injector->Add(std::move(rule));
  platform::LogWarning("quill serve: injecting " + std::to_string(rules->size()) + " fault rule(s) from " +
                       *options.faults);
  return injector;
}

}  // namespace

int Serve(const ServeOptions& options) {
  platform::LogStream::Instance().SetConsoleLevel(options.consoleLevel);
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
  bool badFaults = false;
  const std::unique_ptr<FaultInjector> faults = LoadFaults(options, &badFaults);
  if (badFaults) return 1;
  server->set_keep_alive_max_count(100);
  // Small answers (the server list, the size list) go out at once, not after the peer's ACK.
  server->set_tcp_nodelay(true);
  LogEachRequest(*server, faults.get());
  SendCacheControl(*server);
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
  platform::Log("quill serve: " + options.root + " on " + (tls ? "https" : "http") + "://" + host +
                ":" + std::to_string(port) + "/");

  std::signal(SIGINT, OnServeSignal);
  std::signal(SIGTERM, OnServeSignal);
  std::thread listening([&] { server->listen_after_bind(); });
  while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (faults) faults->Stop();
  server->stop();
  listening.join();
  return 0;
}

}  // namespace quill::app
