// Turning a picture by quarter turns, for a stream stored on its side (a phone held upright
// records its pictures turned and says so in the file's display matrix).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixels {

// Copies the `width` x `height` picture whose top row is at `srcTop` (each row `srcStep` bytes
// from the one above it: negative for a picture stored bottom row first, a DIB; each pixel
// `pixelBytes` bytes, whatever their order) into the picture whose top row is at `dstTop`
// (rows `dstStep` apart), turned clockwise by `quarterTurns` quarter turns (taken modulo 4).
// The turned picture is height x width for an odd number of turns, width x height else; the
// two must not overlap.
void RotateClockwise(const uint8_t* srcTop, uint32_t width, uint32_t height, ptrdiff_t srcStep, uint32_t pixelBytes,
                     int quarterTurns, uint8_t* dstTop, ptrdiff_t dstStep);

}  // namespace pixels
