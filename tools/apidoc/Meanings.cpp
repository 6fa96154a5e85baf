// One line per exported class and member: what it is for a script, keyed by the class's Lua path
// ("Class" and "Class.member"). "*.member" is the line of a member every singleton shares.
#include "apidoc/ApiReference.h"

namespace quill::apidoc {

const Meanings& ShellMeanings() {
  static const Meanings kMeanings = {};
  return kMeanings;
}

}  // namespace quill::apidoc
