#include "RunFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace bench {
namespace {

namespace fs = std::filesystem;

// Owns the folder: removes it when the process ends normally, and holds the write end of a pipe
// whose read end a watcher process waits on. The watcher removes the folder when the pipe closes
// without a word (this process is gone, however it ended) and leaves it when told to keep it.
class Folder {
 public:
  Folder() {
    // 1. Make the folder under the temporary root.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / "quill-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror(("bench: cannot make a folder like " + pattern).c_str());
      std::exit(1);
    }
    path_ = pattern;
    // 2. Start the watcher; without one the folder is still removed at a normal exit.
    StartWatcher();
  }
  ~Folder() {
    if (keep_) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const fs::path& Path() const { return path_; }

  void Keep() {
    keep_ = true;
    if (watcher_ >= 0) {
      const char keep = 'k';
      (void)!::write(watcher_, &keep, 1);
    }
    std::fprintf(stderr, "bench: the run's files are kept in %s\n", path_.c_str());
  }

 private:
  void StartWatcher() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    // Everything the child needs is ready before the fork: it only opens, closes, reads and execs,
    // and keeps none of this process's files (a listening socket would stay open in it).
    const std::string folder = path_.string();
    char rm[] = "/bin/rm", rf[] = "-rf", dashes[] = "--";
    char* argv[] = {rm, rf, dashes, const_cast<char*>(folder.c_str()), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::signal(SIGINT, SIG_IGN);  // a Ctrl-C in the terminal reaches the whole group
      ::signal(SIGHUP, SIG_IGN);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(ends[0], 3);
      ::close_range(4, ~0U, 0);
      char word = 0;
      ssize_t got;
      do got = ::read(3, &word, 1);
      while (got < 0 && errno == EINTR);
      if (got == 0) ::execv(argv[0], argv);
      ::_exit(0);
    }
    ::close(ends[0]);
    if (pid < 0) {
      ::close(ends[1]);
      return;
    }
    watcher_ = ends[1];
  }

  fs::path path_;
  int watcher_ = -1;
  bool keep_ = false;
};

Folder& TheFolder() {
  static Folder folder;
  return folder;
}

}  // namespace

const std::filesystem::path& RunFolder() { return TheFolder().Path(); }

void KeepRunFolder() { TheFolder().Keep(); }

}  // namespace bench
