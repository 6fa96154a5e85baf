#pragma once
// The update service of the whole-launch benchmarks: nginx on loopback with one site per server
// folder when it is installed (scripts/setup.sh installs it), else `quill serve` per folder; and a
// proxy that holds every GET for an added latency and counts the bytes it hands on.
// REQUIRES: QUILL_EXE defined by the build.
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// A child process of the whole-launch benchmarks: how it ended, its time from fork to exit and its
// peak memory.
struct Ran {
  int status = -1;
  double seconds = 0;
  double peakMb = 0;  // MiB
};

// Runs `argv` with its output in `log`, timing it from fork to exit.
inline Ran RunChild(const std::vector<std::string>& argv, const std::filesystem::path& log) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, STDIN_FILENO);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  Ran ran;
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  ran.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ran.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return ran;
}

// Binding to port 0, left by the zeroed address, makes the kernel choose an unused port, which
// getsockname then reads back. The socket is closed before returning because the server started
// later has to bind the number itself.
inline int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Any HTTP response counts, a 403 or 404 for "/" included, since only a missing response makes the
// result false. The connection timeout is 200,000 microseconds, or 0.2 s.
inline bool Answers(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(0, 200000);
  return static_cast<bool>(client.Get("/"));
}

// One site per folder of `sites` (name -> folder); `work` holds nginx's own files. Nginx when it
// is installed, else `quill serve`, unless `server` names one; `quill` is the executable serving.
class Service {
 public:
  enum class Server { NginxWhenInstalled, Nginx, QuillServe };

  Service(const std::filesystem::path& work, const std::map<std::string, std::filesystem::path>& sites,
          Server server = Server::NginxWhenInstalled, const std::string& quill = QUILL_EXE) {
    for (const auto& [name, folder] : sites) ports_[name] = FreePort();
    const bool nginx = server == Server::Nginx ||
                       (server == Server::NginxWhenInstalled && std::system("command -v nginx >/dev/null 2>&1") == 0);
    if (nginx) {
      StartNginx(work, sites);
    } else {
      kind_ = "quill serve";
      for (const auto& [name, folder] : sites) {
        Spawn({quill, "serve", folder.string(), "--port", std::to_string(ports_[name]), "--quiet"});
      }
    }
    for (int i = 0; i < 300 && !AllAnswer(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~Service() {
    for (pid_t pid : pids_) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  int Port(const std::string& site) const { return ports_.at(site); }
  const std::string& Kind() const { return kind_; }

 private:
  bool AllAnswer() const {
    for (const auto& [name, port] : ports_) {
      if (!Answers(port)) return false;
    }
    return true;
  }
  void StartNginx(const std::filesystem::path& work, const std::map<std::string, std::filesystem::path>& sites) {
    kind_ = "nginx";
    const std::filesystem::path dir = work / "nginx";
    std::filesystem::create_directories(dir);
    std::ofstream conf(dir / "nginx.conf");
    // With no daemon and no master process, the forked pid is the serving process itself, which is
    // the one the destructor signals and waits for.
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << (dir / "nginx.pid").string()
         << ";\nerror_log " << (dir / "error.log").string() << ";\n"
         << "events { worker_connections 1024; }\n"
         << "http {\n  access_log off;\n  sendfile on;\n  tcp_nodelay on;\n"
         << "  keepalive_requests 100000;\n  default_type application/octet-stream;\n";
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
      conf << "  " << temp << "_temp_path " << (dir / "tmp").string() << ";\n";
    }
    for (const auto& [name, folder] : sites) {
      conf << "  server { listen 127.0.0.1:" << ports_.at(name) << "; root " << folder.string() << "; }\n";
    }
    conf << "}\n";
    // Closing flushes the configuration to disk before nginx reads it.
    conf.close();
    Spawn({"nginx", "-p", dir.string(), "-c", (dir / "nginx.conf").string(), "-e", (dir / "error.log").string()});
  }
  void Spawn(const std::vector<std::string>& argv) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<char*> args;
      // The pointers refer to the strings in argv, which stay alive in the child until exec
      // replaces it.
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDIN_FILENO);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    pids_.push_back(pid);
  }

  std::string kind_;
  std::map<std::string, int> ports_;
  std::vector<pid_t> pids_;
};

// Forwards every GET to the upstream after holding it for `latency`; counts the body bytes sent.
class DelayProxy {
 public:
  DelayProxy(int upstream, std::chrono::milliseconds latency) : upstream_(upstream), latency_(latency) {
    // A request keeps its worker during the sleep, so up to 32 connections can wait out their
    // delay at the same time.
    server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server_.set_keep_alive_max_count(100000);
    server_.set_tcp_nodelay(true);
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      std::this_thread::sleep_for(latency_);
      // Each worker thread keeps its own client per upstream port, so its connection is reused and
      // no client is shared between threads.
      thread_local std::map<int, std::unique_ptr<httplib::Client>> clients;
      auto& client = clients[upstream_];
      if (!client) {
        client = std::make_unique<httplib::Client>("127.0.0.1", upstream_);
        client->set_tcp_nodelay(true);
        client->set_keep_alive(true);
      }
      // Only the target is passed on, query included; the caller's headers are not.
      auto answer = client->Get(request.target);
      if (!answer) {
        response.status = 502;
        return;
      }
      response.status = answer->status;
      if (answer->status == 200) bytes_ += answer->body.size();
      response.set_content(answer->body, "application/octet-stream");
    });
    // Binding here makes Port() valid once the constructor returns; listen_after_bind blocks,
    // hence the thread.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~DelayProxy() {
    // stop() makes the listening call return; without it join() would wait forever.
    server_.stop();
    thread_.join();
  }
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  int Port() const { return port_; }
  // Body bytes of the successful answers since the last call.
  uint64_t TakeBytes() { return bytes_.exchange(0); }

 private:
  int upstream_;
  std::chrono::milliseconds latency_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<uint64_t> bytes_{0};
};

}  // namespace bench
