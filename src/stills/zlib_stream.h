// The zlib streams (RFC 1950) of PNG's image data and of the Deflate TIFF's strips, made by
// libdeflate, which compresses several times faster than zlib at the same size. Plain C++.
#pragma once

#include "stills/scratch_buffer.h"

#include <cstdint>
#include <span>

namespace stills {

// Compresses `data` into one zlib stream at `level` (libdeflate's 1 to 12) in `into`; returns
// the stream, which stays valid until `into` is reserved again, or an empty span when memory
// runs out. The compressor is made once a thread and level and kept.
std::span<const uint8_t> CompressZlib(std::span<const uint8_t> data, int level, ScratchBuffer& into);

}  // namespace stills
