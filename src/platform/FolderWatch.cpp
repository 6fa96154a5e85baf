/*
 * Watches a folder tree through inotify and reports changed paths relative to its root. A watch
 * covers one folder and not the folders below it, so each folder gets its own, and folders_ maps
 * watch descriptors back to paths. Open sets up the tree; Poll then drains the waiting events
 * without blocking and adds watches for folders that appear.
 */
#include "platform/FolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace quill::platform {

namespace fs = std::filesystem;

namespace {

// IN_CLOSE_WRITE reports a file when its writer closes it, not at every write. IN_ONLYDIR makes
// the call fail if the path is no longer a folder.
constexpr uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                                   IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

std::unique_ptr<FolderWatch> FolderWatch::Open(const fs::path& root, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    error = root.string() + " is not a folder";
    return nullptr;
  }
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot watch files: ") + std::strerror(errno);
    return nullptr;
  }
  // The object owns the descriptor from here on, so the failure return below closes it through the
  // destructor.
  std::unique_ptr<FolderWatch> watch(new FolderWatch(fd, fs::absolute(root, ec)));
  const int wd = ::inotify_add_watch(fd, watch->root_.c_str(), kFolderEvents);
  if (wd < 0) {
    error = "cannot watch " + watch->root_.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  watch->folders_[wd] = watch->root_;
  // Files already present are no changes, so none are collected.
  watch->WatchTree(watch->root_, nullptr);
  return watch;
}

FolderWatch::~FolderWatch() { ::close(fd_); }

void FolderWatch::Add(const fs::path& folder) {
  const int wd = ::inotify_add_watch(fd_, folder.c_str(), kFolderEvents);
  if (wd >= 0) {
    // inotify returns the same descriptor for a folder it already watches, so adding one renamed
    // within the tree updates its path here.
    folders_[wd] = folder;
  } else if (problem_.empty()) {
    // Usually the per-user limit of watches (fs.inotify.max_user_watches).
    problem_ = "cannot watch " + folder.string() + ": " + std::strerror(errno) +
               "; changes below it go unseen";
  }
}

std::string FolderWatch::TakeProblem() { return std::exchange(problem_, {}); }

std::string FolderWatch::Relative(const fs::path& path) const {
  return path.lexically_relative(root_).generic_string();
}

void FolderWatch::WatchTree(const fs::path& folder, std::vector<std::string>* found) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) {
      Add(it->path());
    } else if (found != nullptr) {
      found->push_back(Relative(it->path()));
    }
  }
}

FolderChanges FolderWatch::Poll() {
  FolderChanges changes;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got <= 0) break;  // EAGAIN: nothing more for now
    for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      // Records vary in length: a 16-byte header with a len of 16 moves the offset by 32.
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (offset > got) break;  // never the case for what the kernel hands out
      // An overflow event belongs to no folder, so it must be caught before the lookup, which
      // would drop it.
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        changes.overflowed = true;
        continue;
      }
      auto folder = folders_.find(event->wd);
      if (folder == folders_.end()) continue;
      if ((event->mask & IN_IGNORED) != 0) {
        folders_.erase(folder);  // the folder went away
        continue;
      }
      if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0 || event->len == 0) continue;
      const fs::path path = folder->second / event->name;
      if ((event->mask & IN_ISDIR) != 0) {
        // A folder made or moved in brings its files along; one moved out or deleted takes them.
        if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
          // The watch is set before the listing, so a file arriving in between is seen twice
          // rather than missed; the repeat is removed at the end of the poll.
          Add(path);
          WatchTree(path, &changes.paths);
        }
        changes.paths.push_back(Relative(path));
        continue;
      }
      // A file made empty and closed reports its close too; the creation alone is no content yet.
      if ((event->mask & IN_CREATE) != 0) continue;
      changes.paths.push_back(Relative(path));
    }
  }
  std::sort(changes.paths.begin(), changes.paths.end());
  changes.paths.erase(std::unique(changes.paths.begin(), changes.paths.end()), changes.paths.end());
  return changes;
}

}  // namespace quill::platform
