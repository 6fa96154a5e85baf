#pragma once
// The reference of what `quill` exports: a fresh environment with the shell's exports registered,
// described and written out.
#include <string>

#include "apidoc/Coverage.h"

namespace quill::apidoc {

struct GeneratedReference {
  std::string markdown;
  std::string stubs;
  Coverage coverage;
};

GeneratedReference GenerateShellReference();

}  // namespace quill::apidoc
