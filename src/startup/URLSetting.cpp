/*
 * Builds the root address from the build settings and clears the addresses filled at run time
 * without touching the root.
 */
#include "startup/URLSetting.h"

namespace quill {

const std::string& URLSetting::START_UP_URL() { return startUpUrl_; }

void URLSetting::ConfigureStartUpUrl(const std::string& host, const std::string& developmentRoot) {
  if (!developmentRoot.empty()) {
    startUpUrl_ = developmentRoot.ends_with('/') ? developmentRoot : developmentRoot + "/";
    return;
  }
  startUpUrl_ = "https://" + host + "/tomb-lark/resupdate/";
}

void URLSetting::ResetRuntimeAddresses() {
  // reset() leaves an address absent, which differs from the empty text ApplyServerList may store
  // in some of them.
  SERVER_RESOURCE_URL.reset();
  APP_DOWNLOAD_URL.reset();
  LOGIN_URL.reset();
  REPORT_ERROR_URL.reset();
  SERVER_LIST_URL.reset();
  NOTICE_URL.reset();
}

}  // namespace quill
