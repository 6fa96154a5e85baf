#pragma once
// The engine the decoders that find their files through the content roots need: one for the
// process, every root in its scratch folder (see ScratchDir.h).
#include "ScratchDir.h"
#include "platform/Engine.h"

namespace quill::fuzz {

inline platform::Engine& FuzzEngine() {
  static platform::Engine engine(nullptr, platform::Paths{ScratchDir() / "package", ScratchDir() / "persistent",
                                                         ScratchDir() / "cache", {}});
  return engine;
}

}  // namespace quill::fuzz
