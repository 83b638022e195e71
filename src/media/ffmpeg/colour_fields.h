// What a picture states of its colour: primaries, transfer, matrix, range and chroma siting.
// Decoders pass on whatever number a bitstream states in these fields (an MPEG-4 VOL header's
// primaries of 147, a damaged H.264 stream's chroma location of 33), and a number outside
// FFmpeg's enumeration is no value of it: read as the enumeration, it is undefined behaviour.
// So every field is read here as the number it holds and checked against the enumeration
// before it is taken as one; a number outside reads as unspecified. Every part that reads or
// copies a picture's colour description goes through here.
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstring>

namespace media {

// The number an enumeration field holds, copied as an int, never loaded as the enumeration (a
// container's or a stream's description, kept as stated).
template <typename Enum>
int FieldNumber(const Enum& field)
{
    int value = 0;
    static_assert(sizeof field == sizeof value);
    std::memcpy(&value, &field, sizeof value);
    return value;
}

struct ColourFields {
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    AVChromaLocation chroma = AVCHROMA_LOC_UNSPECIFIED;

    bool operator==(const ColourFields&) const = default;
};

// The fields of `frame`, each checked.
ColourFields ReadColourFields(const AVFrame& frame);

// Writes `fields` into `frame` (a picture made from another described as that one is).
void WriteColourFields(AVFrame& frame, const ColourFields& fields);

}  // namespace media
