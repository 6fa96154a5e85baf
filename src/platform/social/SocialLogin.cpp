/*
 * Keeps the process's one login service in a function-local static, built on first use unless one
 * was installed earlier.
 */
#include "platform/social/SocialLogin.h"

#include "platform/social/DesktopSocialLogin.h"

namespace quill::platform {

namespace {

std::unique_ptr<SocialLogin>& Installed() {
  static std::unique_ptr<SocialLogin> service;
  return service;
}

}  // namespace

SocialLogin& SocialLogin::Current() {
  std::unique_ptr<SocialLogin>& service = Installed();
  if (!service) service = std::make_unique<DesktopSocialLogin>(DesktopSocialLogin::FromBuildSettings());
  return *service;
}

// The previous service is destroyed here, so references from Current() end with it.
void SocialLogin::Install(std::unique_ptr<SocialLogin> service) { Installed() = std::move(service); }

}  // namespace quill::platform
