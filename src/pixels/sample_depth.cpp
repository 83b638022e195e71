#include "pixels/sample_depth.h"

namespace pixels {

namespace {

// The nearest 8-bit level of a 16-bit sample: v x 255 / 65535 rounded, which is v / 257
// rounded (65535 = 255 x 257).
inline uint8_t Narrow(uint16_t v) { return static_cast<uint8_t>((uint32_t{v} + 128u) / 257u); }

}  // namespace

void NarrowRgb48Row(const uint16_t* src, uint8_t* dst, size_t pixels, bool bgr)
{
    const size_t first = bgr ? 2 : 0, last = bgr ? 0 : 2;
    for (size_t i = 0; i < pixels; ++i, src += 3, dst += 3) {
        dst[first] = Narrow(src[0]);
        dst[1] = Narrow(src[1]);
        dst[last] = Narrow(src[2]);
    }
}

void WidenRgbRow(const uint8_t* src, uint16_t* dst, size_t pixels)
{
    for (size_t i = 0; i < 3 * pixels; ++i)
        dst[i] = static_cast<uint16_t>(src[i] * 257u);
}

}  // namespace pixels
