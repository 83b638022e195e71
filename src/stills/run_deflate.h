// A zlib stream (RFC 1950 around RFC 1951's deflate) that finds only runs: a byte repeated
// after itself becomes one match at distance 1, every other byte a literal, each block with
// Huffman codes made for its own symbols. On filtered image rows (PNG's, the Deflate TIFF's
// predicted strips) runs are most of what a general match finder finds, and finding only them
// is several times quicker: measured on ten filtered 1080p stills of decoded video, run-length
// deflate packed them to 726 kB a still, against 834 kB for libdeflate's level 1 (its fastest
// general search) and 783 kB for zlib's level 6. libdeflate has no such strategy, and zlib's
// (Z_RLE) took 34 ms a still. Plain C++.
#pragma once

#include "stills/scratch_buffer.h"

#include <cstdint>
#include <span>

namespace stills {

// Compresses `data` into one zlib stream in `into`; returns the stream, valid until `into` is
// reserved again, or an empty span when memory runs out.
std::span<const uint8_t> CompressRuns(std::span<const uint8_t> data, ScratchBuffer& into);

// Where runs leave more than this share of filtered or predicted rows (grain, deep pictures),
// the rows hold repeats further away, which a match search finds: runs alone left a grainy
// gradient's PNG at 2.4 times ffmpeg's bytes (4.3 MB of its 6.2 MB filtered rows), libdeflate's
// level 1 at 1.09 times. Decoded video packed to 3 to 17% with runs; the grain to 70%, a
// 16-bit mandelbrot to 55%.
inline constexpr size_t kRunsLeaveAtMostPercent = 30;

// Filtered (PNG) or predicted (TIFF) image rows of `bitsPerSample` as one zlib stream: for 8
// bits runs, and where they leave more than kRunsLeaveAtMostPercent, libdeflate's
// `searchLevel` too, the smaller kept. 16-bit samples go to libdeflate alone: their low bytes
// seldom repeat (runs left 10-bit video's PNG at 1.27 times the bytes of ffmpeg's encoder on
// the same pixels, level 1 at 1.03). The stream is in one of the two buffers, valid until it is
// reserved again; empty when memory runs out.
std::span<const uint8_t> CompressImageRows(std::span<const uint8_t> rows, int bitsPerSample, int searchLevel,
                                           ScratchBuffer& runs, ScratchBuffer& searched);

}  // namespace stills
