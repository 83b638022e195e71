// Planar rows into packed 24-bit pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace media::colour {

// Writes `pixels` 3-byte pixels to `dst`: byte 0 of each from `first`, byte 1 from `second`,
// byte 2 from `third` (R,G,B planes give R,G,B pixels; B,G,R planes give B,G,R pixels). Reads
// exactly `pixels` bytes of each plane and writes exactly 3 x `pixels` bytes.
void Interleave3(const uint8_t* first, const uint8_t* second, const uint8_t* third, uint8_t* dst, size_t pixels);

}  // namespace media::colour
