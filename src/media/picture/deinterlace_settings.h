// What the deinterlacer is asked to do, and the two choices it makes per picture from that:
// whether the picture is deinterlaced at all, and which of its fields comes first.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

namespace media::picture {

enum class DeinterlaceFrames : uint8_t {
    Interlaced,  // the pictures that say they are interlaced (every picture of a codec that never says)
    All,         // every picture
};

enum class FieldOrderChoice : uint8_t {
    Stream,  // each picture's own flag; top field first where the stream says nothing
    Top,
    Bottom,
};

struct DeinterlaceSettings {
    DeinterlaceFrames frames = DeinterlaceFrames::Interlaced;
    FieldOrderChoice order = FieldOrderChoice::Stream;
    // The codec states per picture whether it is interlaced (DV, MPEG-2, H.264, ...). When false
    // (raw video, HuffYUV, FFV1, UtVideo: pictures never flagged) every picture is deinterlaced.
    bool codecFlagsPictures = true;
};

// False when `picture` passes untouched: only interlaced pictures are asked for, the codec
// flags its pictures, and this one is flagged progressive.
bool Deinterlaces(const DeinterlaceSettings& settings, const AVFrame& picture);

// True when `picture` is taken top field first: a chosen order wins; else the picture's own
// flag where the codec flags pictures and this one says it is interlaced; else top first, the
// order of the captures that say nothing (raw video, HuffYUV).
bool TopFieldFirst(const DeinterlaceSettings& settings, const AVFrame& picture);

}  // namespace media::picture
