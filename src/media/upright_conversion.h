// From a decoded picture to the still's pixels: the colour converter (which also resamples to
// square pixels, rounding once), then the turn upright by the stream's display matrix. The one
// conversion of every path, the read-ahead's (one a thread) and the frame source's own.
#pragma once

#include "media/colour/frame_converter.h"
#include "media/decode/picture_conversion.h"
#include "pixels/frame_image.h"

#include <cstdint>
#include <memory>
#include <string>

namespace media {

class UprightConversion final : public decode::PictureConversion {
public:
    // `storedWidth`: pictures are resampled across from it to the picture's width before they
    // are turned (0: none are); `turns`: clockwise quarter turns; `hdrToSdr`: PQ and HLG
    // pictures tone-mapped to SDR, PQ ones from a peak of `hdrPeak` cd/m².
    UprightConversion(uint32_t storedWidth, int turns, bool hdrToSdr, double hdrPeak);

    // Converts `picture` into `out` (the upright still's size and layout). False, with `error`
    // set, when it cannot; what the converter throws (out of memory) comes back as an error too.
    bool Convert(const AVFrame& picture, pixels::FrameImage& out, std::string& error) override;

private:
    bool ConvertStored(const AVFrame& picture, pixels::FrameImage& out, std::string& error);

    colour::FrameConverter m_converter;
    int m_turns;
    // The picture converted at the stored orientation, before it is turned.
    std::unique_ptr<pixels::FrameImage> m_scratch;
};

}  // namespace media
