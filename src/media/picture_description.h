// What the first pictures of a stream are, as its decoder hands them out: their format, depth,
// aspect ratio and field order, for `info` and for the picture options' notes.
#pragma once

#include "media/decode/frame_engine.h"

#include <cstdint>
#include <string>

namespace media {

struct PictureDescription {
    uint32_t pictures = 0;     // how many were looked at (0: none could be decoded)
    std::string pixelFormat;   // FFmpeg's name of the first one's format ("" when none)
    int bitDepth = 0;          // bits a sample of that format (0 when none)
    int sarNum = 0, sarDen = 0;  // the sample aspect ratio the decoder states; 0:0 for none
    // "progressive", "tff" or "bff" when every picture looked at says so, "mixed" when they
    // differ, "unknown" when none was decoded or the codec never says (raw video, HuffYUV,
    // FFV1: their pictures carry no interlacing flags).
    std::string fieldOrder;
};

// Decodes the first `count` frames of `engine` (fewer in a shorter stream) and says what they are.
PictureDescription DescribePictures(decode::FrameEngine& engine, uint32_t count);

}  // namespace media
