// What a decoded picture says of its colour: its matrix, range and chroma siting. Read as
// plain numbers, because a decoder may copy a damaged bitstream's value straight into these
// enumerations (an H.264 chroma location of 33, say); a value outside the enumeration reads as
// unspecified instead of as an enumerator that does not exist.
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace media::colour {

struct PictureColour {
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    AVChromaLocation chroma = AVCHROMA_LOC_UNSPECIFIED;
};

PictureColour ReadPictureColour(const AVFrame& frame);

}  // namespace media::colour
