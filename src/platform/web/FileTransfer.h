#pragma once
// One local-file read on the worker, a chunk a turn so that large files neither hold up the
// network transfers nor delay a cancellation. Internal to the web request facility; worker
// thread only.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/Transfer.h"

namespace quill::platform {

class FileTransfer {
 public:
  // REQUIRES: the transfer's location is a FileLocation.
  explicit FileTransfer(std::shared_ptr<Transfer> transfer);
  FileTransfer(const FileTransfer&) = delete;
  FileTransfer& operator=(const FileTransfer&) = delete;

  const std::shared_ptr<Transfer>& Target() const { return transfer_; }

  // Reads the next chunk into the transfer through `scratch`. Returns true once the transfer
  // is finished (its result published) or cancelled; the caller then drops this object.
  bool Step(std::vector<char>& scratch);

 private:
  bool Open();
  bool Fail(const std::string& error);
  bool Stop();

  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  std::shared_ptr<Transfer> transfer_;
  const std::string& path_;
  std::unique_ptr<std::FILE, FileCloser> file_;
};

}  // namespace quill::platform
