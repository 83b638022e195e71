// RGB and grey pictures of 9 to 16 bits a sample into 16-bit R,G,B, every bit kept: each sample
// read with FFmpeg's generic reader (any plane order, byte order or packing), its value v of
// `depth` bits put at 16 bits as v x 65535 / (2^depth - 1) rounded, which spreads full scale
// over full scale as 8-bit levels are spread (x 257); a grey sample on all three. Grey counts
// as full range, as libswscale converts it into the 8-bit stills.
#pragma once

#include "pixels/frame_image.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <vector>

namespace media::colour {

class DeepRgb {
public:
    // RGB (the alpha, if any, left out) and grey (with or without alpha) formats of integer
    // samples, of more than 8 and at most 16 bits, all colour components alike. Palette, Bayer
    // and floating-point formats are not taken.
    static bool Takes(AVPixelFormat format);

    // `frame` (of a format it Takes) into `out` (Rgb48), placed at its top-left corner, cropped
    // or padded with black.
    void Convert(const AVFrame& frame, pixels::FrameImage& out);

private:
    std::vector<uint16_t> m_row;  // one component's samples of one row
};

}  // namespace media::colour
