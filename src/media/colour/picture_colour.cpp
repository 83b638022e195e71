#include "media/colour/picture_colour.h"

#include <cstring>

namespace media::colour {

namespace {

// The enumeration field `field` as its number, or `unspecified` when that is no enumerator
// below `count`.
template <typename Enum>
Enum Checked(const Enum& field, int count, Enum unspecified)
{
    int value = 0;
    static_assert(sizeof field == sizeof value);
    std::memcpy(&value, &field, sizeof value);
    return value >= 0 && value < count ? static_cast<Enum>(value) : unspecified;
}

}  // namespace

PictureColour ReadPictureColour(const AVFrame& frame)
{
    PictureColour c;
    c.matrix = Checked(frame.colorspace, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED);
    c.range = Checked(frame.color_range, AVCOL_RANGE_NB, AVCOL_RANGE_UNSPECIFIED);
    c.chroma = Checked(frame.chroma_location, AVCHROMA_LOC_NB, AVCHROMA_LOC_UNSPECIFIED);
    return c;
}

}  // namespace media::colour
