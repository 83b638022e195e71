// The exact conversion of a decoded YUV picture into 8-bit R,G,B, in double precision, written
// from the definitions alone (samples read with FFmpeg's own generic reader): the picture's
// matrix (BT.601 when it states none), range and chroma siting (when it states none: centred for
// full-range pictures, left otherwise), chroma interpolated linearly between the two nearest
// samples in each direction (the edge sample repeated beyond the edge), each value rounded to
// the nearest of 0 ... 255; the unrounded values too, for 8- and 16-bit stills alike.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace avitest {

struct ExactRgb {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // R,G,B, top row first
    std::vector<double> levels;  // the same before rounding, clamped to 0 ... 255
    std::vector<double> unit;    // the same as fractions of full scale, 0 ... 1 (x 65535: the
                                 // exact 16-bit value)
    std::string what;          // the matrix, range and siting used, for messages
};

// Empty (what says why) for pictures that are not YUV.
ExactRgb ExactConversion(const AVFrame& picture);

// The exact conversion of picture `index` of a raw file of `format` pictures, which carry no
// colour description (so: BT.601, limited range unless a yuvj format, chroma per the default).
ExactRgb ExactConversionOfRaw(const std::string& rawBytes, AVPixelFormat format, uint32_t width, uint32_t height,
                              uint32_t index);

// Whether `got` is the level nearest to `exact` (0 ... 255), or either of the two nearest
// where `exact` lies within `tie` of halfway between them.
bool IsNearestLevel(double exact, uint8_t got, double tie);

// Whether the decoder hands out pictures in RGB or with a palette.
bool IsRgbPicture(const AVFrame& picture);

}  // namespace avitest
