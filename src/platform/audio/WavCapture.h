#pragma once
// What the disk audio driver wrote (raw 16-bit little-endian samples) made into a WAV file.
#include <filesystem>
#include <string>

namespace quill::platform::audio {

// Writes `wavFile` (a temporary file renamed into place) holding the samples of `rawFile`, then
// removes `rawFile`. Returns an error text, empty on success.
std::string FinishWavCapture(const std::filesystem::path& rawFile, const std::filesystem::path& wavFile,
                             int sampleRate, int speakers);

}  // namespace quill::platform::audio
