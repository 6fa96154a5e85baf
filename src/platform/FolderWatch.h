#pragma once
// Watches a folder tree for changed files (Linux inotify). Every folder below the root is watched,
// folders made later included. Nothing runs in the background: the owner polls, typically once a
// frame, and gets the files written, made, moved in or out, or deleted since the last poll.
//
// Only completed writes count (a file closed after writing, or moved into place), so a poll does
// not report a file while an editor is still writing it. When the kernel's event queue overflowed,
// the poll says so: anything may have changed.
//
// Main thread (one thread at a time); the object owns its inotify descriptor.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill::platform {

struct FolderChanges {
  std::vector<std::string> paths;  // relative to the root, "/"-separated, sorted, no repeats
  bool overflowed = false;         // events were lost: rescan everything

  bool Empty() const { return paths.empty() && !overflowed; }
};

class FolderWatch {
 public:
  // Starts watching `root` (which must be a folder). Null with the reason in `error` otherwise.
  static std::unique_ptr<FolderWatch> Open(const std::filesystem::path& root, std::string& error);

  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  ~FolderWatch();

  // What changed since the last poll; never blocks.
  FolderChanges Poll();

  const std::filesystem::path& Root() const { return root_; }
  // The first folder that could not be watched since the last call, or empty.
  std::string TakeProblem();

 private:
  FolderWatch(int fd, std::filesystem::path root) : fd_(fd), root_(std::move(root)) {}

  // Watches `folder` and every folder below it; files already in a new folder count as changed.
  void WatchTree(const std::filesystem::path& folder, std::vector<std::string>* found);
  std::string Relative(const std::filesystem::path& path) const;
  void Add(const std::filesystem::path& folder);

  int fd_;
  std::filesystem::path root_;
  std::map<int, std::filesystem::path> folders_;  // watch descriptor -> folder
  std::string problem_;
};

}  // namespace quill::platform
