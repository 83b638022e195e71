// Turning a picture by quarter turns, for a stream stored on its side (a phone held upright
// records its pictures turned and says so in the file's display matrix).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixels {

// Copies the `width` x `height` picture at `src` (rows `srcStride` bytes apart, each pixel
// `pixelBytes` bytes, whatever their order) into `dst` turned clockwise by `quarterTurns`
// quarter turns (0 to 3; other values are taken modulo 4). `dst` is height x width for an odd
// number of turns, width x height else, its rows `dstStride` bytes apart; the two must not
// overlap. Rows run top to bottom; a picture stored bottom row first (a DIB) is turned the
// other way round: clockwise on the screen is (4 - quarterTurns) quarter turns of its rows.
void RotateClockwise(const uint8_t* src, uint32_t width, uint32_t height, size_t srcStride, uint32_t pixelBytes,
                     int quarterTurns, uint8_t* dst, size_t dstStride);

}  // namespace pixels
