// PNG's row filters and the choice of one for each row. Plain C++.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stills {

// The filter types a PNG row starts with (Average, 3, is never chosen: see FilterPngRow).
enum class PngFilter : uint8_t { None = 0, Sub = 1, Up = 2, Paeth = 4 };

// Filters one row of `size` bytes, samples big-endian as PNG stores them, `bytesPerPixel`
// apart (3 for 8-bit samples, 6 for 16-bit ones), against the row above as it is (`above`,
// `size` bytes, all zeros for the first row): writes the filter type and then the filtered
// bytes to `out` (size + 1 bytes). The filter is the one whose bytes, read as signed, have the
// smallest sum of magnitudes, the usual guess at what deflate packs best: among None, Sub, Up
// and Paeth for 8-bit samples, and among None and Sub for 16-bit ones, where Up and Paeth,
// chosen by that sum, made the files of 10-bit video larger than Sub alone did. `scratch`
// holds 3 x size bytes. The work goes 16 bytes at a time where the processor has SSE2;
// `plain` has the plain version do it all, for the test that holds the two equal.
void FilterPngRow(const uint8_t* row, const uint8_t* above, size_t size, int bytesPerPixel, uint8_t* out,
                  uint8_t* scratch, bool plain = false);

}  // namespace stills
