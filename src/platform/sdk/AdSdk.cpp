/*
 * Keeps the process's one ad SDK in a function-local static, so Current builds the desktop
 * simulator only when it finds that slot empty.
 */
#include "platform/sdk/AdSdk.h"

#include "platform/sdk/DesktopAdSdk.h"

namespace quill::platform {

namespace {

std::unique_ptr<AdSdk>& Installed() {
  static std::unique_ptr<AdSdk> sdk;
  return sdk;
}

}  // namespace

AdSdk& AdSdk::Current() {
  std::unique_ptr<AdSdk>& sdk = Installed();
  if (!sdk) sdk = std::make_unique<DesktopAdSdk>(DesktopAdSdk::FromBuildSettings());
  return *sdk;
}

void AdSdk::Install(std::unique_ptr<AdSdk> sdk) { Installed() = std::move(sdk); }

}  // namespace quill::platform
