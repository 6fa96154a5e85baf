#pragma once
// Work running on other threads whose outcome the main thread will poll for: web transfers in
// flight, files being checked and written. Each piece holds a Token from its start until its
// outcome is published (or nobody waits for it any more).
//
// The virtual clock reads this: while any work is pending, it keeps virtual time from running
// ahead of real time, and it lets a frame begin as soon as the work is done, so a headless run or
// a test sees the same outcome on a busy machine as on an idle one.
//
// Threads: everything here may be called from any thread.
#include <chrono>
#include <cstddef>

namespace quill::platform {

class RealWork {
 public:
  // Pending from Begin() until End() or destruction, whichever comes first. A default token holds
  // nothing.
  class Token {
   public:
    Token() = default;
    Token(Token&& other) noexcept;
    Token& operator=(Token&& other) noexcept;
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    ~Token() { End(); }

    // Idempotent.
    void End();

   private:
    friend class RealWork;
    explicit Token(bool pending) : pending_(pending) {}
    bool pending_ = false;
  };

  static Token Begin();

  static size_t Pending();
  // Returns once no work is pending or at `deadline`, whichever comes first.
  static void WaitForIdle(std::chrono::steady_clock::time_point deadline);
};

}  // namespace quill::platform
