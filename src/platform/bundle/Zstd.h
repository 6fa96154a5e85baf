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

}  // namespace quill::platform
