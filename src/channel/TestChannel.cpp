/*
 * Forwards downloads and installs to the native side by operation name, through
 * AndroidSDKHelper::FuncCall.
 */
#include "channel/TestChannel.h"

#include "channel/AndroidSDKHelper.h"

namespace GameChannel {

namespace {

quill::platform::NativeValue TextOrNull(const std::optional<std::string>& text) {
  if (text) return *text;
  // monostate stands for null, so the native call keeps two arguments in their places when one is
  // missing.
  return std::monostate{};
}

}  // namespace

void TestChannel::DownloadGame(const ParamList& paramList) {
  AndroidSDKHelper::FuncCall("DownloadGame",
                             {TextOrNull(TextAt(paramList, 0)), TextOrNull(TextAt(paramList, 1))});
}

void TestChannel::InstallApk() { AndroidSDKHelper::FuncCall("InstallApk", {}); }

}  // namespace GameChannel
