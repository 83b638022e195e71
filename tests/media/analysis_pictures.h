// Pictures the analysis tests make in memory: painted in 8-bit R, G, B, and converted into any
// pixel format by libswscale with a stated matrix (BT.601) and range, which the pictures then
// carry as the decoder would.
#pragma once

#include "media/ffmpeg/ffmpeg_util.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <functional>

namespace analysispictures {

struct Rgb8 {
    uint8_t r = 0, g = 0, b = 0;
};

// A planar 8-bit RGB picture (GBRP) of width x height whose pixel (x, y) is paint(x, y).
media::FramePtr Painted(int width, int height, const std::function<Rgb8(int x, int y)>& paint);

// `source` converted into `format`: BT.601, video range for YUV formats but the yuvj ones, full
// range for RGB and grey ones; the picture's colour fields say so. Null (the test failed) when
// libswscale cannot convert it.
media::FramePtr Converted(const AVFrame& source, AVPixelFormat format);

// A palette picture: 256 colours, pixel (x, y) the colour (x + 3y) mod 256, colour i
// (i, 255 - i, 7i mod 256).
media::FramePtr PalettePicture(int width, int height);

}  // namespace analysispictures
