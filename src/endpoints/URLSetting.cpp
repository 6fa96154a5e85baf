#include "endpoints/URLSetting.h"

namespace quill {

const std::string& URLSetting::START_UP_URL() { return roots_[current_]; }

void URLSetting::ConfigureStartUpUrl(const std::string& host, const std::string& developmentRoot) {
  ConfigureStartUpUrls({host}, {developmentRoot});
}

void URLSetting::ConfigureStartUpUrls(const std::vector<std::string>& hosts,
                                      const std::vector<std::string>& developmentRoots) {
  std::vector<std::string> roots;
  for (const std::string& root : developmentRoots) {
    if (!root.empty()) roots.push_back(root.ends_with('/') ? root : root + "/");
  }
  if (roots.empty()) {
    for (const std::string& host : hosts) {
      if (!host.empty()) roots.push_back("https://" + host + "/tomb-lark/resupdate/");
    }
  }
  if (roots.empty()) roots.push_back("https://localhost/tomb-lark/resupdate/");
  roots_ = std::move(roots);
  current_ = 0;
  failedRoots_ = 0;
}

void URLSetting::UseRoot(size_t index) {
  const std::string oldResources = START_UP_URL() + "Android/";
  current_ = index;
  if (SERVER_RESOURCE_URL == oldResources) SERVER_RESOURCE_URL = START_UP_URL() + "Android/";
}

bool URLSetting::NextStartUpUrl() {
  ++failedRoots_;
  if (failedRoots_ >= roots_.size()) {
    failedRoots_ = 0;
    UseRoot(0);
    return false;
  }
  UseRoot((current_ + 1) % roots_.size());
  return true;
}

void URLSetting::ResetRuntimeAddresses() {
  SERVER_RESOURCE_URL.reset();
  APP_DOWNLOAD_URL.reset();
  LOGIN_URL.reset();
  REPORT_ERROR_URL.reset();
  SERVER_LIST_URL.reset();
  NOTICE_URL.reset();
  current_ = 0;
  failedRoots_ = 0;
}

}  // namespace quill
