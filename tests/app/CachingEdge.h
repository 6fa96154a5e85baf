#pragma once
// A real caching edge in front of a local origin: varnishd (Debian's varnish package, installed by
// scripts/setup.sh) in its own work folder on a free loopback port, for the life of the object.
// Its configuration makes it the hard case of a CDN: every answer, 404s included, is kept for the
// same TTL from the moment the edge fetched it, each file on its own clock, whatever the origin's
// Cache-Control says, and nothing is served past its TTL.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace quill::testing {

class CachingEdge {
 public:
  // The varnishd executable, or empty when it is not installed.
  static std::string Executable() {
    for (const char* candidate : {"/usr/sbin/varnishd", "/usr/bin/varnishd", "/usr/local/sbin/varnishd"}) {
      if (::access(candidate, X_OK) == 0) return candidate;
    }
    return {};
  }

  // Starts the edge for the origin on `originPort`, its files under `dir`; Port() is 0 when it
  // did not come up (the reason is in dir/varnishd.log).
  CachingEdge(const std::filesystem::path& dir, int originPort, int ttlSeconds) : dir_(dir) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "edge.vcl") << "vcl 4.1;\n"
                                    << "backend origin { .host = \"127.0.0.1\"; .port = \"" << originPort
                                    << "\"; }\n"
                                    << "sub vcl_recv { return (hash); }\n"
                                    << "sub vcl_backend_response {\n"
                                    << "  set beresp.ttl = " << ttlSeconds << "s;\n"
                                    << "  set beresp.grace = 0s;\n"
                                    << "  set beresp.keep = 0s;\n"
                                    << "  return (deliver);\n"
                                    << "}\n";
    // A port that was free a moment ago; another try when varnishd could not take it.
    for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) {
      const int port = FreePort();
      if (port > 0 && Launch(port)) port_ = port;
    }
  }
  CachingEdge(const CachingEdge&) = delete;
  CachingEdge& operator=(const CachingEdge&) = delete;
  ~CachingEdge() { Stop(); }

  int Port() const { return port_; }

 private:
  static int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
  }

  // Starts varnishd in the foreground on `port` and waits, at most a minute, until it answers.
  bool Launch(int port) {
    std::vector<std::string> arguments = {
        Executable(), "-F", "-j", "none", "-n", (dir_ / "work").string(), "-a", "127.0.0.1:" + std::to_string(port),
        "-T", "none", "-f", (dir_ / "edge.vcl").string(), "-s", "malloc,64m", "-p", "thread_pools=1"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      std::FILE* log = std::fopen((dir_ / "varnishd.log").c_str(), "a");
      if (log != nullptr) {
        ::dup2(::fileno(log), STDOUT_FILENO);
        ::dup2(::fileno(log), STDERR_FILENO);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(std::chrono::seconds(1));
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {  // ended: the port was taken, or it cannot run
        pid_ = -1;
        return false;
      }
      if (client.Get("/.edge-ready")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop();
    return false;
  }

  // SIGTERM, and SIGKILL when it has not ended within ten seconds (its worker process ends with it).
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 1000 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (i == 999) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    pid_ = -1;
  }

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace quill::testing
