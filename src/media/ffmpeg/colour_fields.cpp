#include "media/ffmpeg/colour_fields.h"

#include <cstring>

namespace media {

namespace {

// The enumeration field `field` as the number it holds (copied as an int, never loaded as the
// enumeration), or `unspecified` when that number lies outside 0 ... count - 1.
template <typename Enum>
Enum Checked(const Enum& field, int count, Enum unspecified)
{
    const int value = FieldNumber(field);
    return value >= 0 && value < count ? static_cast<Enum>(value) : unspecified;
}

}  // namespace

ColourFields ReadColourFields(const AVFrame& frame)
{
    ColourFields c;
    c.primaries = Checked(frame.color_primaries, AVCOL_PRI_NB, AVCOL_PRI_UNSPECIFIED);
    c.transfer = Checked(frame.color_trc, AVCOL_TRC_NB, AVCOL_TRC_UNSPECIFIED);
    c.matrix = Checked(frame.colorspace, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED);
    c.range = Checked(frame.color_range, AVCOL_RANGE_NB, AVCOL_RANGE_UNSPECIFIED);
    c.chroma = Checked(frame.chroma_location, AVCHROMA_LOC_NB, AVCHROMA_LOC_UNSPECIFIED);
    return c;
}

void WriteColourFields(AVFrame& frame, const ColourFields& fields)
{
    frame.color_primaries = fields.primaries;
    frame.color_trc = fields.transfer;
    frame.colorspace = fields.matrix;
    frame.color_range = fields.range;
    frame.chroma_location = fields.chroma;
}

}  // namespace media
