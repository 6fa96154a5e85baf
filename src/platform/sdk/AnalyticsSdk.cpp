/*
 * Holds the process's analytics SDK in a static slot that is filled on first use, and forwards the
 * host component's activation, pause and quit to whichever SDK the slot holds at that moment.
 */
#include "platform/sdk/AnalyticsSdk.h"

#include "platform/SceneObject.h"
#include "platform/sdk/DesktopAnalyticsSdk.h"

namespace quill::platform {

namespace {

std::unique_ptr<AnalyticsSdk>& Installed() {
  static std::unique_ptr<AnalyticsSdk> sdk;
  return sdk;
}

}  // namespace

AnalyticsSdk& AnalyticsSdk::Current() {
  std::unique_ptr<AnalyticsSdk>& sdk = Installed();
  if (!sdk) sdk = std::make_unique<DesktopAnalyticsSdk>();
  return *sdk;
}

void AnalyticsSdk::Install(std::unique_ptr<AnalyticsSdk> sdk) { Installed() = std::move(sdk); }

}  // namespace quill::platform

namespace quill::platform {

void AnalyticsSdkHost::Activate() {
  // The settings are read by the Initialize call below, so they must be complete before Activate
  // is called.
  Object().SetActive(true);
  AnalyticsSdk::Current().Initialize(settings);
}

void AnalyticsSdkHost::OnPause(bool paused) { AnalyticsSdk::Current().OnApplicationPause(paused); }

void AnalyticsSdkHost::OnQuit() { AnalyticsSdk::Current().OnApplicationQuit(); }

}  // namespace quill::platform
