#pragma once
// zstd payloads: one frame per asset, with content size and content checksum.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/bundle/BundleResult.h"

namespace quill::platform {

// Compresses single-threaded at `level`; the same input and level give the same bytes.
BundleResult<std::vector<uint8_t>> ZstdCompress(std::span<const uint8_t> input, int level);

// Checks, before any output is allocated, that `frame` is one complete frame whose recorded
// content size is `contentSize` and whose blocks can hold that much (so a small damaged frame
// cannot ask for a large buffer).
BundleStatus ZstdCheckFrame(std::span<const uint8_t> frame, uint64_t contentSize);

// Decompresses one complete frame into `output`, which must be exactly the frame's recorded content
// size. Fails (never writes past `output`) when the frame is damaged, records another size, its
// checksum does not match, or bytes follow the frame.
BundleStatus ZstdDecompressExact(std::span<const uint8_t> frame, std::span<uint8_t> output);

// Patches: one frame that holds `target` compressed with `base` as its reference (the library's
// prefix mode), with content size and checksum. The window covers the base and the target, up to
// kZstdPatchWindowLogMax; a longer file still patches, only with fewer matches.
inline constexpr int kZstdPatchWindowLogMax = 27;
BundleResult<std::vector<uint8_t>> ZstdCreatePatch(std::span<const uint8_t> base,
                                                   std::span<const uint8_t> target, int level);

// Rebuilds the target of `patch` from `base` into `output`, which must be exactly the size the
// caller expects of the target: the frame is checked as ZstdCheckFrame does before anything is
// decoded, and the decoder never writes past `output` nor accepts a window above
// kZstdPatchWindowLogMax. A wrong base shows as a checksum failure.
BundleStatus ZstdApplyPatch(std::span<const uint8_t> base, std::span<const uint8_t> patch,
                            std::span<uint8_t> output);

}  // namespace quill::platform
