// The one B,G,R <-> R,G,B turn of 24-bit pixels, at the speed of the machine's vector unit
// (AVX2 or SSSE3, chosen once at run time; a plain loop elsewhere), used wherever a picture
// changes between the DIB's and the TIFF's layout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixels {

// Reverses the byte order of `pixels` 3-byte pixels (B,G,R <-> R,G,B) from `src` to `dst`
// (which do not overlap). Reads exactly 3 x `pixels` bytes and writes exactly as many.
void SwapRedBlue(const uint8_t* src, uint8_t* dst, size_t pixels);

// The same for one row of a picture whose rows are read in an order the processor's own
// prefetching does not follow (bottom-up DIB rows): `next` is the row read after this one,
// brought into the cache while this one is turned (the row itself for the last).
void SwapRedBlueRow(const uint8_t* src, uint8_t* dst, size_t pixels, const uint8_t* next);

}  // namespace pixels
