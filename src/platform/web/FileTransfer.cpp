#include "platform/web/FileTransfer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace quill::platform {

FileTransfer::FileTransfer(std::shared_ptr<Transfer> transfer)
    : transfer_(std::move(transfer)),
      path_(std::get<FileLocation>(transfer_->Request().location).path) {}

bool FileTransfer::Fail(const std::string& error) {
  transfer_->Finish(error, 0, {});
  return true;
}

// Opens the file on the first step. False when the step is over (failed or cancelled).
bool FileTransfer::Open() {
  struct stat info {};
  if (::stat(path_.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return !Fail("missing file: " + path_);
    return !Fail("cannot read file " + path_ + ": " + std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) return !Fail("cannot read file " + path_ + ": not a regular file");
  file_.reset(std::fopen(path_.c_str(), "rb"));
  if (!file_) return !Fail("cannot read file " + path_ + ": " + std::strerror(errno));
  return transfer_->Expect(static_cast<int64_t>(info.st_size));
}

// A refused Expect or Append: cancelled (nothing to publish) or past the body limit (Finish
// publishes that). Finishing twice is harmless.
bool FileTransfer::Stop() {
  if (!transfer_->Cancelled()) transfer_->Finish({}, 0, {});
  return true;
}

bool FileTransfer::Step(std::vector<char>& scratch) {
  if (transfer_->Cancelled()) return true;
  if (!file_ && !Open()) return Stop();
  const size_t got = std::fread(scratch.data(), 1, scratch.size(), file_.get());
  if (got > 0 && !transfer_->Append(scratch.data(), got)) return Stop();
  if (got == scratch.size()) return false;
  if (std::ferror(file_.get())) return Fail("cannot read file " + path_ + ": read error");
  file_.reset();
  transfer_->Finish({}, 0, {});
  return true;
}

}  // namespace quill::platform
