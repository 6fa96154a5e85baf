/*
 * Serves the files below one folder over HTTP or HTTPS until a signal stops it. Serve prepares the
 * root, the TLS context and the fault rules, installs the request handlers, opens the listening
 * socket, and then runs a ConnectionHub on a second thread while the calling thread polls a stop
 * flag. A request passes the refusal check, then the fault rules, then the file answer, and is
 * logged at the end. The handlers and the hub work with pointers to objects owned by Serve, so
 * both the order of its locals and the order of the shutdown steps matter.
 */
#include "app/Serve.h"

#include <httplib.h>
#include <openssl/ssl.h>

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

#include "app/ServeCaching.h"
#include "cli/Tool.h"
#include "platform/Log.h"
#include "serve/FaultRules.h"
#include "serve/ServeConnections.h"
#include "serve/ServeFiles.h"

namespace quill::app {

namespace {

std::atomic<bool> gStop{false};
// The handler does nothing but store the flag, because locks, logging and condition variables may
// not be used in a signal handler. The wait loop in Serve notices it within about 50 ms.
extern "C" void OnServeSignal(int) { gStop = true; }

// Lets unique_ptr release the OpenSSL context on every return path, including the failures halfway
// through MakeTlsContext.
struct TlsContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
using TlsContext = std::unique_ptr<SSL_CTX, TlsContextFree>;

// The TLS context of the certificate and key; null when either cannot be used.
TlsContext MakeTlsContext(const std::string& cert, const std::string& key) {
  TlsContext context(SSL_CTX_new(TLS_server_method()));
  // Each of these calls returns 1 on success, and the first failure ends the chain. The key check
  // comes last because it compares the two loaded files: a valid key that belongs to another
  // certificate fails there. Clients that offer less than TLS 1.2 are turned away.
  if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1 ||
      SSL_CTX_use_certificate_chain_file(context.get(), cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context.get(), key.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(context.get()) != 1) {
    return nullptr;
  }
  return context;
}

using SteadyTime = std::chrono::steady_clock::time_point;

// Each request is served on one worker thread from routing to the log line.
thread_local SteadyTime tRequestStart{};

// Every request: what is never served is refused, then the faults when given, then the file; one
// log line once the answer is written.
void AnswerEachRequest(httplib::Server& server, const std::filesystem::path& root, FaultInjector* faults) {
  // Runs when a client announces a body and waits for permission to send it. Refusing here spares
  // the upload; 100 tells the client to go on.
  server.set_expect_100_continue_handler([](const httplib::Request& request, httplib::Response& response) {
    return RefuseUnservable(request, response) == httplib::Server::HandlerResponse::Handled ? response.status
                                                                                          : 100;
  });
  // The root is copied into the handler, but the injector is only pointed to, so it has to outlive
  // the server's last request.
  server.set_pre_routing_handler([root, faults](const httplib::Request& request, httplib::Response& response) {
    using Result = httplib::Server::HandlerResponse;
    // Taken before the refusal check, so that a request refused on the next line is logged with a
    // time too.
    tRequestStart = std::chrono::steady_clock::now();
    if (RefuseUnservable(request, response) == Result::Handled) return Result::Handled;
    if (faults != nullptr && faults->Apply(request, response) == Result::Handled) return Result::Handled;
    AnswerWithFile(root, request, response);
    // Every path through this handler reports the request as handled, so the library's own routing
    // is not reached.
    return Result::Handled;
  });
  server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
    double milliseconds = -1;  // a request refused before routing has no start time
    if (tRequestStart != SteadyTime{}) {
      milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                               tRequestStart)
                         .count();
      // The thread goes on to serve other requests. Without the reset, a later one refused before
      // routing would be logged with the time since this older one began.
      tRequestStart = SteadyTime{};
    }
    size_t bytes = response.body.size();
    // An answer can have a length without holding its body in memory. The logged size is then the
    // announced length, not a count of the bytes that were sent.
    if (bytes == 0 && response.has_header("Content-Length")) {
      bytes = std::strtoull(response.get_header_value("Content-Length").c_str(), nullptr, 10);
    }
    platform::Log(RequestLine(request.method, request.path, response.status, bytes, milliseconds));
  });
}

}  // namespace

// GET, /a.txt, 200, 12 and 3.14 give "GET /a.txt 200 12 B 3.1 ms". A negative time means unknown
// and gives "GET /a.txt 200 12 B -".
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
  // Shared with the callback, because the values are written and used after this function has
  // returned.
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
  // The two options require each other, so from the command line Serve gets both or neither, and a
  // lone certificate does not quietly fall back to plain HTTP.
  cert->needs(key);
  key->needs(cert);
  serve.add_option("--port-file", options->portFile,
                   "Write the port to this file once listening");
  serve.add_option("--read-timeout", options->readTimeout,
                   "Seconds a request head may take to arrive before the connection is dropped (408)")
      ->check(cli::NumberIn(0.01, 3600))
      ->capture_default_str();
  serve.add_option("--keep-alive", options->keepAlive,
                   "Seconds a connection may wait idle between requests before it is closed")
      ->check(cli::NumberIn(0.01, 3600))
      ->capture_default_str();
  serve.add_option("--max-connections", options->maxConnections,
                   "Connections kept open at once; past it the longest idle one is closed, or the new one refused (503)")
      ->check(cli::NumberIn(1, 10000))
      ->capture_default_str();
  serve.add_option("--faults", options->faults,
                   "Inject the network faults of this rules file (development only)")
      ->check(CLI::ExistingFile);
  cli::AddConsoleLevelOptions(serve, options->consoleLevel);
}

namespace {

// The injector of the rules file, or null with the reason on stderr.
std::unique_ptr<FaultInjector> LoadFaults(const ServeOptions& options, bool* failed) {
  *failed = false;
  // Null has two meanings: no faults were asked for, or loading them failed. Only `failed` tells
  // them apart, so the caller has to test it and not the pointer.
  if (!options.faults) return nullptr;
  std::ifstream in(*options.faults, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  auto rules = ParseFaultRules(text, &error);
  // The buffer iterators do not touch the stream's state, so `in` is false here when the file
  // could not be opened. The parser has then seen an empty text, and its verdict is passed over
  // for "cannot be read".
  if (!in || !rules) {
    std::cerr << "quill serve: " << *options.faults << ": " << (in ? error : "cannot be read") << "\n";
    *failed = true;
    return nullptr;
  }
  auto injector = std::make_unique<FaultInjector>(options.root);
  for (FaultRule& rule : *rules) injector->Add(std::move(rule));
  // The count is still right after the loop: moving the rules out empties the elements but does
  // not remove them from the list.
  platform::LogWarning("quill serve: injecting " + std::to_string(rules->size()) + " fault rule(s) from " +
                       *options.faults);
  return injector;
}

// Seconds become whole milliseconds with the rest cut off: 2.5 gives 2500 and 0.0105 gives 10.
// Limits that are not set here keep their defaults.
ConnectionLimits LimitsOf(const ServeOptions& options) {
  ConnectionLimits limits;
  limits.headTimeout = std::chrono::milliseconds(static_cast<long long>(options.readTimeout * 1000));
  limits.idleTimeout = std::chrono::milliseconds(static_cast<long long>(options.keepAlive * 1000));
  limits.maxConnections = static_cast<size_t>(options.maxConnections);
  return limits;
}

// Writes the port for whoever waits for it; false with the reason on stderr.
bool WritePortFile(const ServeOptions& options, int port) {
  if (!options.portFile) return true;
  std::ofstream file(*options.portFile);
  file << port << "\n";
  // One test covers opening, writing and flushing, since a failure in any of them leaves the
  // stream in a failed state. Without the flush, a full disk could go unnoticed until the
  // destructor.
  if (file.flush()) return true;
  std::cerr << "quill serve: cannot write the port to " << *options.portFile << "\n";
  return false;
}

}  // namespace

int Serve(const ServeOptions& options) {
  platform::LogStream::Instance().SetConsoleLevel(options.consoleLevel);
  // 1. The folder, the certificate when given, and the faults.
  std::error_code error;
  // The canonical root is absolute with its links resolved, so later lookups do not depend on the
  // working directory. A folder that has gone since the options were checked is reported through
  // `error` instead of an exception.
  const std::filesystem::path root = std::filesystem::canonical(options.root, error);
  if (error) {
    std::cerr << "quill serve: cannot serve " << options.root << ": " << error.message() << "\n";
    return 1;
  }
  TlsContext tls;
  if (options.cert && options.key) {
    tls = MakeTlsContext(*options.cert, *options.key);
    if (!tls) {
      std::cerr << "quill serve: the certificate or key cannot be used\n";
      return 1;
    }
  }
  bool badFaults = false;
  // Declared before the server, and therefore destroyed after it, because the request handler
  // keeps a plain pointer to the injector.
  const std::unique_ptr<FaultInjector> faults = LoadFaults(options, &badFaults);
  if (badFaults) return 1;
  // 2. The answers, and the keep-alive terms the library announces with them.
  const ConnectionLimits limits = LimitsOf(options);
  RequestServer server;
  server.set_keep_alive_max_count(limits.maxRequests);
  // The library takes whole seconds: 2.9 becomes 2, and 0.5 would become 0 and is raised to 1. The
  // hub still gets the exact value in `limits`, 500 ms in the second case.
  server.set_keep_alive_timeout(std::max<time_t>(1, static_cast<time_t>(options.keepAlive)));
  // The handlers are in place before the socket is opened, so no connection can meet a server
  // without them.
  AnswerEachRequest(server, root, faults.get());
  SendCacheControl(server);
  // 3. The listening socket.
  std::string why;
  int port = 0;
  // `port` receives the port really in use, which differs from options.port when that is 0. The
  // port file and the log line below use it for that reason.
  const int listener = Listen(options.host, options.port, &port, &why);
  if (listener < 0) {
    std::cerr << "quill serve: cannot listen on " << options.host << ":" << options.port << ": " << why << "\n";
    return 1;
  }
  server.SetListener(listener);
  ConnectionHub hub(server, listener, tls.get(), limits);
  // Written only once the socket is listening, so whoever waits for the file can connect as soon
  // as it has the port. No thread runs yet, so returning here leaves nothing to join.
  if (!WritePortFile(options, port)) return 1;
  platform::Log("quill serve: " + root.string() + " on " + (tls ? "https" : "http") + "://" + options.host +
                ":" + std::to_string(port) + "/");

  // 4. Serve until interrupted; the stalls the faults hold end first.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGINT, OnServeSignal);
  std::signal(SIGTERM, OnServeSignal);
  std::thread serving([&] { hub.Run(); });
  while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // A worker may be held in a stall of the fault rules. Ending the stalls first keeps the steps
  // below from having to wait for them.
  if (faults) faults->Stop();
  server.SetListener(-1);
  hub.Stop();
  // The thread uses `hub` by reference, so it has to finish before the locals go. Destroying a
  // std::thread that was not joined would also terminate the process.
  serving.join();
  // An interruption is the normal way to end, so it counts as success.
  return 0;
}

}  // namespace quill::app
