/*
 * Hands the scripts' test straight to the handle's own IsNull.
 */
#include "foundation/EngineObjectExtention.h"

namespace quill {

bool EngineObjectExtention::IsNull(const platform::Ref<platform::Living>& o) { return o.IsNull(); }

}  // namespace quill
