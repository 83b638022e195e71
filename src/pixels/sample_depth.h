// Between 8- and 16-bit samples of RGB pixels: the window shows a 16-bit still at the screen's
// 8 bits, and 8-bit RGB sources make 16-bit stills by spreading each level evenly (x 257, so
// that 0 stays 0 and 255 becomes 65535).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixels {

// `pixels` R,G,B pixels of 16-bit samples into 8-bit ones, each rounded to the nearest level
// (v x 255 / 65535); `bgr` writes each pixel's bytes as B,G,R.
void NarrowRgb48Row(const uint16_t* src, uint8_t* dst, size_t pixels, bool bgr);

// `pixels` pixels of three 8-bit samples into 16-bit ones (v x 257), order kept.
void WidenRgbRow(const uint8_t* src, uint16_t* dst, size_t pixels);

}  // namespace pixels
