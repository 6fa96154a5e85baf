#pragma once
// The request head as `quill serve` collects it before any handler sees it: the request line and
// the header lines up to the blank line, bounded in bytes, in lines and in the length of a line,
// so that a client can neither make the server hold an endless head nor parse one.
#include <cstddef>
#include <string>
#include <string_view>

namespace quill::app {

struct HeadLimits {
  size_t maxBytes = 32 * 1024;  // the whole head, request line and blank line included
  size_t maxLines = 100;        // header lines, the request line not counted
  size_t maxLine = 8 * 1024;    // one header line
};

// Scans a growing buffer for the end of the head, resuming where the previous call stopped.
class HeadScanner {
 public:
  enum class State { Incomplete, Complete, TooLarge };

  explicit HeadScanner(HeadLimits limits = {}) : limits_(limits) {}

  // The state of `buffer` (the same bytes as before, perhaps with more at the end).
  State Scan(std::string_view buffer);
  // With Complete: the bytes of the head, blank line included. With TooLarge: which limit.
  size_t Length() const { return length_; }
  const std::string& Reason() const { return reason_; }
  // Starts over for the next head, once the caller has removed the previous one from the buffer.
  void Reset();

 private:
  State TooLarge(std::string reason);

  HeadLimits limits_;
  size_t scanned_ = 0;    // bytes looked at
  size_t lineStart_ = 0;  // where the line being scanned starts
  size_t lines_ = 0;      // lines ended so far, the request line included
  size_t length_ = 0;
  std::string reason_;
  State state_ = State::Incomplete;
};

}  // namespace quill::app
