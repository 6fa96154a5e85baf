#pragma once
// `quill-pack release`: what the update service offers of Hall, changed without a build.
//   list                       the published version, a rollout in progress, the halt flag, the
//                              versions on the server and the release history
//   promote VERSION [--percent N]
//                              N = 100 (the default): VERSION becomes "res_version" for every
//                              device; below 100 it is offered to N % of the devices ("rollout"),
//                              the others stay on "res_version". Clears the halt flag.
//   rollback                   stops a rollout in progress; without one, publishes again the
//                              version the last full promotion replaced (devices that run the
//                              newer one keep it: the shell never moves to older content)
//   halt                       "halt": devices stay on what they run until the next promotion
// Each writes the server list anew, signed again when it was signed (a signed list without --sign
// is refused, since the shell would refuse the new list), and adds an entry to the history
// (ReleaseHistory.h), where builds that publish add theirs too.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pack/ReleaseHistory.h"
#include "platform/bundle/BundleResult.h"

namespace quill::pack {

struct ReleaseOptions {
  std::filesystem::path serverRoot;
  std::string appVersion;
  std::optional<std::filesystem::path> signingKey;
};

platform::BundleResult<std::vector<std::string>> ReleaseList(const ReleaseOptions& options);
platform::BundleResult<std::vector<std::string>> ReleasePromote(const ReleaseOptions& options,
                                                                const std::string& version, int percent);
platform::BundleResult<std::vector<std::string>> ReleaseRollback(const ReleaseOptions& options);
platform::BundleResult<std::vector<std::string>> ReleaseHalt(const ReleaseOptions& options);

}  // namespace quill::pack
