// Planar rows into packed pixels of three samples, and back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace media::colour {

// Writes `pixels` 3-byte pixels to `dst`: byte 0 of each from `first`, byte 1 from `second`,
// byte 2 from `third` (R,G,B planes give R,G,B pixels; B,G,R planes give B,G,R pixels). Reads
// exactly `pixels` bytes of each plane and writes exactly 3 x `pixels` bytes.
void Interleave3(const uint8_t* first, const uint8_t* second, const uint8_t* third, uint8_t* dst, size_t pixels);
// The same for 16-bit samples.
void Interleave3(const uint16_t* first, const uint16_t* second, const uint16_t* third, uint16_t* dst, size_t pixels);

// The other way: sample 0 of each of `pixels` pixels of `src` into `first`, 1 into `second`, 2
// into `third`.
template <typename Sample>
void Deinterleave3(const Sample* src, Sample* first, Sample* second, Sample* third, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, src += 3) {
        first[i] = src[0];
        second[i] = src[1];
        third[i] = src[2];
    }
}

}  // namespace media::colour
