/*
 * Keeps the process's attribution SDK in one static slot that Current fills when empty; a
 * reference from Current lasts only until the next Install.
 */
#include "platform/sdk/AttributionSdk.h"

#include "platform/sdk/DesktopAttributionSdk.h"

namespace quill::platform {

namespace {

std::unique_ptr<AttributionSdk>& Installed() {
  static std::unique_ptr<AttributionSdk> sdk;
  return sdk;
}

}  // namespace

AttributionSdk& AttributionSdk::Current() {
  std::unique_ptr<AttributionSdk>& sdk = Installed();
  if (!sdk) sdk = std::make_unique<DesktopAttributionSdk>();
  return *sdk;
}

void AttributionSdk::Install(std::unique_ptr<AttributionSdk> sdk) { Installed() = std::move(sdk); }

}  // namespace quill::platform
