/*
 * Finds where a request head ends in a buffer that grows between calls, and refuses a head that
 * passes its limits. Scan keeps its position and line count, so bytes already looked at are not
 * scanned again, and its verdict stands until Reset.
 */
#include "serve/ServeHead.h"

namespace quill::app {

HeadScanner::State HeadScanner::TooLarge(std::string reason) {
  reason_ = std::move(reason);
  return state_ = State::TooLarge;
}

HeadScanner::State HeadScanner::Scan(std::string_view buffer) {
  if (state_ != State::Incomplete) return state_;
  for (; scanned_ < buffer.size(); ++scanned_) {
    if (buffer[scanned_] != '\n') continue;
    const size_t line = scanned_ + 1 - lineStart_;
    // A line of "\r\n" alone ends the head; a bare "\n" does not (the parser skips such lines).
    if (lines_ > 0 && line == 2 && buffer[lineStart_] == '\r') {
      length_ = scanned_ + 1;
      return state_ = State::Complete;
    }
    if (lines_ > 0 && line > limits_.maxLine) {
      return TooLarge("a header line is longer than " + std::to_string(limits_.maxLine) + " bytes");
    }
    // The request line is counted too: with maxLines at 100, the 101st ended line passes and the
    // 102nd is refused.
    if (++lines_ > limits_.maxLines + 1) {
      return TooLarge("the head has more than " + std::to_string(limits_.maxLines) + " header lines");
    }
    lineStart_ = scanned_ + 1;
  }
  // Measures the line still arriving, so one without an end is refused before its newline comes.
  if (lines_ > 0 && scanned_ - lineStart_ > limits_.maxLine) {
    return TooLarge("a header line is longer than " + std::to_string(limits_.maxLine) + " bytes");
  }
  if (buffer.size() >= limits_.maxBytes) {
    return TooLarge("the head is larger than " + std::to_string(limits_.maxBytes) + " bytes");
  }
  return state_;
}

void HeadScanner::Reset() { *this = HeadScanner(limits_); }

}  // namespace quill::app
