#pragma once
// Calls from the program into the application's native side, by method name
// (platform/native/NativeSide.h is the bridge).
#include <string>

#include "channel/BaseChannel.h"

namespace GameChannel {

class AndroidSDKHelper {
 public:
  // Calls the current activity's method `methodName` with the elements of `param` as arguments and
  // discards its result. Never reports failure: an error of the call (no such method, no native
  // side) is dropped without a log line.
  static void FuncCall(const std::string& methodName, const ParamList& param);

  // Calls the static method `methodName` of "com.quill.util.GameUtil" with the current activity as
  // its one argument (`param` is not passed on) and returns its text without the last character,
  // at most 46 characters. Throws quill::NativeCallError when the call fails or its answer is null
  // or empty.
  static std::string StringFuncCall(const std::string& methodName, const ParamList& param);
};

}  // namespace GameChannel
