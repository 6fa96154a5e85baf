/*
 * Recognises a repeated failure by comparing its full text with the last one reported, and settles
 * the repeat count through Conclude before that text is replaced or cleared.
 */
#include "assetbundles/UpdateFailures.h"

#include "assetbundles/ReconnectBackoff.h"
#include "endpoints/URLSetting.h"
#include "foundation/Logger.h"
#include "platform/Log.h"

namespace quill {

namespace {

// The record with the plain reason when it adds something.
std::string Text(const UpdateFailure& failure) {
  if (failure.reason.empty() || failure.record.find(failure.reason) != std::string::npos) {
    return failure.record;
  }
  return failure.record + "\n " + failure.reason;
}

}  // namespace

void UpdateFailures::Report(const UpdateFailure& failure) {
  const std::string text = Text(failure);
  if (text == last_) {
    ++repeats_;
    // The first report is not in repeats_, so a third identical failure has repeats_ 2 and prints
    // 3.
    platform::LogWarning("update failed again (" + std::to_string(repeats_ + 1) +
                         " times in a row): " + text);
    return;
  }
  // Must come before last_ changes, as its summary names the old failure.
  Conclude();
  last_ = text;
  platform::LogWarning("update failed: " + text);
  Logger::LogError(text);
}

void UpdateFailures::Succeeded() {
  Conclude();
  last_.clear();
  ReconnectBackoff::Succeeded();
  URLSetting::StartUpUrlSucceeded();
}

bool UpdateFailures::NextRoot() {
  // Read before the switch so the warning can name both roots.
  const std::string failed = URLSetting::START_UP_URL();
  if (!URLSetting::NextStartUpUrl()) return false;
  platform::LogWarning("update root " + failed + " failed; trying " + URLSetting::START_UP_URL());
  return true;
}

void UpdateFailures::Conclude() {
  if (repeats_ > 0) {
    Logger::LogError("failed " + std::to_string(repeats_) + " more times: " + last_);
  }
  // last_ stays, so the same failure reported next still counts as a repeat, from 1.
  repeats_ = 0;
}

}  // namespace quill
