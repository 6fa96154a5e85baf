#pragma once
// Checks of files on disk (a size and SHA-256 against a manifest, as a rule) run on a writer's
// threads while the calling routine waits frame by frame, so hashing a large update never holds up
// the launch screen. Each file is read in pieces through its worker's buffer, never whole.
#include <string>
#include <utility>
#include <vector>

#include "foundation/BackgroundWriter.h"
#include "platform/Routine.h"

namespace quill {

struct FileCheck {
  std::string path;
  BackgroundWriter::FileCheck check;
};

// Runs every check on `writer` and waits for all of them; `reasons` gets one entry per check, in
// order: empty when the file passed, else why not. `writer` and `reasons` must outlive the routine.
platform::Routine CheckFilesOnWriter(BackgroundWriter& writer, std::vector<FileCheck> files,
                                     std::vector<std::string>* reasons);

}  // namespace quill
