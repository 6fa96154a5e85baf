/*
 * Releases an asset's content once; repeated Destroy calls return early.
 */
#include "platform/bundle/Asset.h"

namespace quill::platform {

void Asset::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  ReleaseContent();
}

}  // namespace quill::platform
