#pragma once
// A file read from its start to its end through a fixed buffer, so that checking a file of any size
// (hashing it, say) holds no more of it in memory than the buffer.
//
//   PieceBuffer buffer;  // one per thread, reused file after file
//   FilePieces file(path, buffer);
//   if (!file.IsOpen()) ...;
//   for (auto piece = file.Next(); !piece.empty(); piece = file.Next()) hash.Add(piece);
//   if (file.Failed()) ...;
//
// Threads: each object belongs to one thread at a time; a buffer serves one file at a time.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quill {

class PieceBuffer {
 public:
  static constexpr size_t kBytes = size_t{256} << 10;

  PieceBuffer() = default;
  PieceBuffer(const PieceBuffer&) = delete;
  PieceBuffer& operator=(const PieceBuffer&) = delete;
  ~PieceBuffer() { Release(); }

  // kBytes of memory, mapped on first use. Empty only when the system has no memory to give.
  std::span<uint8_t> Get();
  // Hands the memory back to the system at once (not to an allocator that keeps it); the next Get
  // maps it again.
  void Release();

 private:
  void* pages_ = nullptr;
};

class FilePieces {
 public:
  // Opens `path` for reading; IsOpen() is false when it cannot be.
  FilePieces(const std::string& path, PieceBuffer& buffer);
  FilePieces(const FilePieces&) = delete;
  FilePieces& operator=(const FilePieces&) = delete;
  ~FilePieces();

  bool IsOpen() const { return fd_ >= 0; }
  // The file's size when it was opened.
  uint64_t Size() const { return size_; }
  // The next piece of the file, in the buffer and valid until the next call; empty at the end of
  // the file, and once a read has failed.
  std::span<const uint8_t> Next();
  // True once a read failed (or there was no memory for the buffer): what came before is not the
  // whole file.
  bool Failed() const { return failed_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  std::span<uint8_t> buffer_;
  bool failed_ = false;
};

}  // namespace quill
