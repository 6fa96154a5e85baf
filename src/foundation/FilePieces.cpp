#include "foundation/FilePieces.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quill {

std::span<uint8_t> PieceBuffer::Get() {
  if (pages_ == nullptr) {
    // Mapped rather than allocated: an allocator keeps freed blocks of this size in its arenas,
    // one per thread, so a burst of checks on many threads would leave memory resident.
    void* pages = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return {};
    pages_ = pages;
  }
  return {static_cast<uint8_t*>(pages_), kBytes};
}

void PieceBuffer::Release() {
  if (pages_ != nullptr) munmap(pages_, kBytes);
  pages_ = nullptr;
}

FilePieces::FilePieces(const std::string& path, PieceBuffer& buffer) : buffer_(buffer.Get()) {
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd_ >= 0 && (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) return;
  size_ = static_cast<uint64_t>(info.st_size);
  failed_ = buffer_.empty();
  (void)posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);  // a hint; reading works without it
}

FilePieces::~FilePieces() {
  if (fd_ >= 0) close(fd_);
}

std::span<const uint8_t> FilePieces::Next() {
  if (fd_ < 0 || failed_) return {};
  for (;;) {
    const ssize_t got = read(fd_, buffer_.data(), buffer_.size());
    if (got >= 0) return buffer_.first(static_cast<size_t>(got));
    if (errno == EINTR) continue;
    failed_ = true;
    return {};
  }
}

}  // namespace quill
