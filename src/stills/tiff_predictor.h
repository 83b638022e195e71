// TIFF's horizontal predictor (Predictor 2) on RGB rows. Plain C++.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stills {

// Writes `rows` rows of `width` R,G,B pixels from `in` to `out` (both 3 x width samples a row,
// no padding), each sample less the same sample of the pixel to its left, modulo 2^bits; the
// first pixel of a row stays as it is. 16-bit samples are little-endian in and out, as libtiff
// takes the differences in the file's byte order (little-endian here).
void PredictHorizontally(const uint8_t* in, uint32_t width, uint32_t rows, int bitsPerSample, uint8_t* out);

}  // namespace stills
