// A picture's colour fields hold whatever number its bitstream states, which may lie outside
// FFmpeg's enumerations (an MPEG-4 VOL header's primaries of 147): every field reads as
// unspecified then, each enumerator as itself, and a deinterlaced picture is described with what
// was read, never with a copy of a number that is no enumerator.
#include "media/ffmpeg/colour_fields.h"
#include "media/picture/deinterlacer.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using media::ColourFields;
using media::FramePtr;

// A colour field of a picture and of ColourFields, and its enumeration's bounds.
struct FieldCase {
    const char* name;
    void* (*inPicture)(AVFrame&);
    void* (*inFields)(ColourFields&);
    int count;        // the enumeration's _NB
    int unspecified;
    int stated;       // an enumerator a stream may state
};

const FieldCase kFields[] = {
    {"primaries", [](AVFrame& f) -> void* { return &f.color_primaries; },
     [](ColourFields& c) -> void* { return &c.primaries; }, AVCOL_PRI_NB, AVCOL_PRI_UNSPECIFIED, AVCOL_PRI_BT2020},
    {"transfer", [](AVFrame& f) -> void* { return &f.color_trc; },
     [](ColourFields& c) -> void* { return &c.transfer; }, AVCOL_TRC_NB, AVCOL_TRC_UNSPECIFIED, AVCOL_TRC_SMPTE2084},
    {"matrix", [](AVFrame& f) -> void* { return &f.colorspace; },
     [](ColourFields& c) -> void* { return &c.matrix; }, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED, AVCOL_SPC_BT709},
    {"range", [](AVFrame& f) -> void* { return &f.color_range; },
     [](ColourFields& c) -> void* { return &c.range; }, AVCOL_RANGE_NB, AVCOL_RANGE_UNSPECIFIED, AVCOL_RANGE_JPEG},
    {"chroma location", [](AVFrame& f) -> void* { return &f.chroma_location; },
     [](ColourFields& c) -> void* { return &c.chroma; }, AVCHROMA_LOC_NB, AVCHROMA_LOC_UNSPECIFIED,
     AVCHROMA_LOC_TOPLEFT},
};

// Numbers as a decoder leaves them in a field: written and read as ints, never as the enumeration.
void PutNumber(void* field, int value) { std::memcpy(field, &value, sizeof value); }
int NumberIn(const void* field)
{
    int value = 0;
    std::memcpy(&value, field, sizeof value);
    return value;
}

// A yuv420p picture of 64x48 with a pattern of stripes, described as BT.709 as in kFields'
// other values.
FramePtr Picture(int shade)
{
    FramePtr picture(av_frame_alloc());
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = 64;
    picture->height = 48;
    if (av_frame_get_buffer(picture.get(), 0) < 0)
        return nullptr;
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? picture->height : picture->height / 2;
        for (int y = 0; y < rows; ++y)
            std::memset(picture->data[plane] + static_cast<ptrdiff_t>(y) * picture->linesize[plane],
                        plane == 0 ? (y % 2 ? 200 : 40) + shade : 128, static_cast<size_t>(picture->linesize[plane]));
    }
    media::WriteColourFields(*picture, ColourFields{AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709,
                                                    AVCOL_RANGE_MPEG, AVCHROMA_LOC_LEFT});
    return picture;
}

TEST(ColourFields, NumbersOutsideTheEnumerationsReadAsUnspecified)
{
    const FramePtr described = Picture(0);
    ASSERT_TRUE(described);
    const ColourFields asDescribed = media::ReadColourFields(*described);
    for (const FieldCase& c : kFields) {
        for (const int number : {c.stated, c.unspecified, -1, c.count, 147, 1 << 20}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(number));
            AVFrame picture = *described;
            PutNumber(c.inPicture(picture), number);
            ColourFields expected = asDescribed;
            PutNumber(c.inFields(expected), number >= 0 && number < c.count ? number : c.unspecified);
            EXPECT_TRUE(media::ReadColourFields(picture) == expected);
            // Written back, the field holds what was read.
            AVFrame written = *described;
            media::WriteColourFields(written, media::ReadColourFields(picture));
            EXPECT_EQ(NumberIn(c.inPicture(written)), NumberIn(c.inFields(expected)));
        }
    }
}

TEST(ColourFields, DeinterlacedPictureIsDescribedWithWhatWasRead)
{
    FramePtr pictures[3] = {Picture(0), Picture(5), Picture(10)};
    for (const FramePtr& p : pictures) {
        ASSERT_TRUE(p);
        for (const FieldCase& c : kFields)
            PutNumber(c.inPicture(*p), 147);
    }
    media::picture::Deinterlacer d({media::picture::DeinterlaceFrames::All, media::picture::FieldOrderChoice::Top,
                                    false});
    FramePtr out;
    std::string error;
    ASSERT_TRUE(d.Make(pictures[0].get(), *pictures[1], pictures[2].get(), 1, out, error)) << error;
    ASSERT_TRUE(d.LastDeinterlaced());
    for (const FieldCase& c : kFields)
        EXPECT_EQ(NumberIn(c.inPicture(*out)), c.unspecified) << c.name;
}

}  // namespace
