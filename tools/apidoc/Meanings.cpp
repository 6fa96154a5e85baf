// One line per exported member: what it does for a script. Keyed by the class's Lua path.
#include "apidoc/ApiReference.h"

namespace quill::apidoc {

const Meanings& ShellMeanings() {
  static const Meanings kMeanings = {
  };
  return kMeanings;
}

}  // namespace quill::apidoc
