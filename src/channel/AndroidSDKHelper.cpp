#include "channel/AndroidSDKHelper.h"

#include "foundation/GameUtility.h"

namespace GameChannel {

void AndroidSDKHelper::FuncCall(const std::string& methodName, const ParamList& param) {
  // The result says whether the call was made; callers are not told, by contract.
  (void)quill::platform::NativeSide::Current().CallActivityMethod(methodName, param);
}

std::string AndroidSDKHelper::StringFuncCall(const std::string& methodName,
                                             const ParamList& /*param*/) {
  return quill::GameUtility::NativeStringCall(methodName);
}

}  // namespace GameChannel
