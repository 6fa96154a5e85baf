/*
 * Turns a failure count shared by the whole process into a randomly spread wait.
 */
#include "assetbundles/ReconnectBackoff.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace quill {

double ReconnectBackoff::NextDelay() {
  // Counts 0, 1, 4 and 5 give 1, 2, 16 and 30 s.
  const double base = std::min(kMaxSeconds, kFirstSeconds * std::pow(2.0, std::min(failures_, 16)));
  ++failures_;
  static std::minstd_rand random{std::random_device{}()};
  const double jitter = std::uniform_real_distribution<double>(0.8, 1.2)(random);
  // Capped again, since 30 s times 1.2 would be 36.
  return std::min(kMaxSeconds, base * jitter);
}

void ReconnectBackoff::Succeeded() { failures_ = 0; }

}  // namespace quill
