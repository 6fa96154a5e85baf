/*
 * Owns the one remote-configuration SDK of the process, which Current creates on demand and
 * Install replaces, and turns dependency statuses into text.
 */
#include "platform/sdk/RemoteConfigSdk.h"

#include "platform/sdk/DesktopRemoteConfigSdk.h"

namespace quill::platform {

namespace {

std::unique_ptr<RemoteConfigSdk>& Installed() {
  static std::unique_ptr<RemoteConfigSdk> sdk;
  return sdk;
}

}  // namespace

RemoteConfigSdk& RemoteConfigSdk::Current() {
  std::unique_ptr<RemoteConfigSdk>& sdk = Installed();
  // Build settings are read only when the slot is empty, so a test that installs its own SDK first
  // avoids them here.
  if (!sdk)
    sdk = std::make_unique<DesktopRemoteConfigSdk>(DesktopRemoteConfigSdk::FromBuildSettings());
  return *sdk;
}

void RemoteConfigSdk::Install(std::unique_ptr<RemoteConfigSdk> sdk) {
  // Ends the life of the previous SDK; references to it must not outlive this call.
  Installed() = std::move(sdk);
}

}  // namespace quill::platform

namespace quill::platform {

std::string_view DependencyStatusName(DependencyStatus status) {
  switch (status) {
    case DependencyStatus::Available: return "Available";
    case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
    case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
    case DependencyStatus::UnavailableUpdaterequired: return "UnavailableUpdaterequired";
    case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
    case DependencyStatus::UnavailableOther: return "UnavailableOther";
  }
  // Reached only by a value outside the enumeration, such as a cast integer.
  return "UnavailableOther";
}

}  // namespace quill::platform
