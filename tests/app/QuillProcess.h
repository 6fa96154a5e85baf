#pragma once
// The executables as a user runs them: a command through the shell, and `quill serve` on a free
// loopback port.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace quill::testing {

namespace fs = std::filesystem;

struct Ran {
  int status = -1;
  std::string output;
};

// Runs `command` through the shell (the paths are the test's own), stdout and stderr together.
inline Ran Shell(const std::string& command) {
  Ran ran;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return ran;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) ran.output.append(buffer, got);
  const int status = ::pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

inline std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The whole of a file as text; empty when it cannot be read.
inline std::string Text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// `quill serve` on a free loopback port for the life of the object (`quill` names the executable,
// this build's by default).
class Serve {
 public:
  explicit Serve(const fs::path& folder, std::vector<std::string> extra = {}, std::string quill = QUILL_EXE) {
    const fs::path portFile = folder.parent_path() / "port";
    fs::remove(portFile);
    std::vector<std::string> arguments = {quill, "serve", folder.string(), "--port-file", portFile.string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      // The request log goes to serve.log beside the folder.
      const std::filesystem::path log = folder.parent_path() / "serve.log";
      std::FILE* out = std::fopen(log.c_str(), "w");
      if (out != nullptr) ::dup2(::fileno(out), STDOUT_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    // Until the server wrote its port or ended (a start under emulation on a busy machine takes
    // seconds); one that does neither for two minutes is taken as hung.
    for (int i = 0; i < 12000 && port_ == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::ifstream(portFile) >> port_;
      if (port_ == 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
    }
  }
  ~Serve() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  int Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A running executable whose output (stdout and stderr together) is read as it comes, so that a
// test can wait for a line instead of sleeping. Ended with SIGTERM at Stop or destruction.
class Live {
 public:
  explicit Live(std::vector<std::string> arguments) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::dup2(fds[1], STDERR_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    fd_ = fds[0];
  }
  Live(const Live&) = delete;
  Live& operator=(const Live&) = delete;
  ~Live() {
    Stop();
    if (fd_ >= 0) ::close(fd_);
  }

  // Waits, at most `limit` of real time, until `text` appears in the output after the end of the
  // previous match; true when it did (the next wait then looks after it).
  bool WaitFor(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(90)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const size_t at = output_.find(text, mark_);
      if (at != std::string::npos) {
        mark_ = at + text.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
  }

  // Ends the process (SIGTERM) and returns its exit status, -1 when it did not exit normally.
  int Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      // Everything it still prints, up to the end of its output; a process that hangs is killed.
      while (ReadSome(60000)) {
      }
      int status = 0;
      pid_t ended = 0;
      for (int i = 0; i < 3000 && ended == 0; ++i) {
        ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (ended == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        status = -1;
      }
      status_ = ended != 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
    }
    return status_;
  }

  // Ends the process at once (SIGKILL), as a crash or the system would: no clean-up runs. Another
  // `signal` is sent instead (SIGSEGV, as a native crash) and waited for likewise.
  void Kill(int signal = SIGKILL) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    while (ReadSome(100)) {
    }
    pid_ = -1;
  }

  const std::string& Output() const { return output_; }

 private:
  // Reads what is there within `timeoutMs`; false at the end of the output or on timeout.
  bool ReadSome(int timeoutMs) {
    if (fd_ < 0) return false;
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got <= 0) return false;
    output_.append(buffer, static_cast<size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = -1;
  std::string output_;
  size_t mark_ = 0;
};

inline bool Has(const Ran& ran, const std::string& part) { return ran.output.find(part) != std::string::npos; }

// Lays out the demo game for quill-pack under `root`: a signing key root/demo.{key,pub}, the 1.0.0
// authoring folder root/v1 and the 1.0.1 one root/v2 (v1 with v2's changes over it). False when
// the key could not be made.
inline bool LayOutDemoSources(const fs::path& root) {
  if (Shell(std::string(QUILL_PACK_EXE) + " keygen --out " + Quoted(root / "demo")).status != 0) {
    return false;
  }
  const fs::path content = QUILL_DEMO_CONTENT;
  for (const char* version : {"v1", "v2"}) {
    fs::create_directories(root / version / "AssetsPackage");
    fs::copy(content / "v1", root / version / "AssetsPackage", fs::copy_options::recursive);
  }
  fs::copy(content / "v2", root / "v2/AssetsPackage",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return true;
}

// Makes the package under root/package trust the demo's key (root/demo.pub, laid out above) for
// its manifests: root/package/build_settings.json, with `moreUpdate` (JSON members, each led by a
// comma) added to its "update" object and `more` (the same) to the settings themselves.
inline void TrustDemoKey(const fs::path& root, const std::string& moreUpdate = "", const std::string& more = "") {
  std::string publicKey;
  std::ifstream(root / "demo.pub") >> publicKey;
  std::ofstream(root / "package/build_settings.json", std::ios::binary | std::ios::trunc)
      << R"({"update": {"manifestPublicKey": ")" << publicKey << '"' << moreUpdate << "}" << more << "}";
}

}  // namespace quill::testing
