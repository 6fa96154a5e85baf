#pragma once
// Polls a request the way a frame loop does, until it is done or `limit` has passed (a guard
// against hanging, not a speed check).
#include <chrono>
#include <thread>

#include "platform/web/WebRequest.h"

namespace quill::testing {

inline bool WaitDone(const platform::WebRequest& request,
                     std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!request.IsDone()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

template <class Predicate>
bool WaitFor(Predicate done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace quill::testing
