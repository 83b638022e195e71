// Resampling of RGB pixels across, for pictures that are not converted from YUV (RGB, palette
// and grey sources): the pixels of one layout at the picture's width into `out` at another
// width, each row through zimg's Spline36 filter (the one that resamples YUV pictures' luma), the
// samples' depth kept, each value rounded once. One graph per size and depth, built once and
// reused.
#pragma once

#include "pixels/frame_image.h"

#include <cstdint>
#include <memory>
#include <string>

namespace media::colour {

using pixels::FrameImage;

class RgbResampler {
public:
    RgbResampler();
    ~RgbResampler();
    RgbResampler(const RgbResampler&) = delete;
    RgbResampler& operator=(const RgbResampler&) = delete;

    // Resamples `from` (Rgb or Rgb48) to `width` pixels across, its height kept, into `out`
    // (Rgb48 from Rgb48; Rgb or Dib from Rgb), placed at `out`'s top-left corner, cropped or
    // padded with black. False (with `error` set) when zimg cannot.
    bool Resample(const FrameImage& from, uint32_t width, FrameImage& out, std::string& error);

private:
    struct Graph;
    std::unique_ptr<Graph> m_graph;
};

}  // namespace media::colour
