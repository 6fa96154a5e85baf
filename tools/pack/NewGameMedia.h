#pragma once
// The sample picture and sound `quill-pack new` puts in a game, drawn and synthesised here so
// that a new game shows both kinds of asset working before the author brings their own.
#include <cstdint>
#include <vector>

#include "platform/bundle/BundleResult.h"

namespace quill::pack {

// A 256x256 PNG: a blue disc with a light ring on a transparent ground.
platform::BundleResult<std::vector<uint8_t>> SampleLogoPng();
// A 16-bit mono WAV of 22,050 Hz: a click of 80 ms (a falling tone that fades out).
std::vector<uint8_t> SampleClickWav();

}  // namespace quill::pack
