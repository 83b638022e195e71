// Square pixels: a still is resampled across to its width x the sample aspect ratio, rounded to
// the nearest even number, its height kept; the ratio is the one given, else the codec's, else
// the file's (vprp). A disc drawn round on screen (so wider or narrower than high in stored
// pixels) comes out round in the still; the window's picture of a resampled frame and the
// read-ahead's are that same still; a ratio of 1:1 leaves the pictures as they are, byte for byte.
#include "avi_test_util.h"
#include "media/frame_source.h"
#include "media/picture_options.h"
#include "pixels/frame_layout.h"
#include "support/avi_writer.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The level of an anti-aliased disc (180 on 60, its edge ramped over one pixel) of `radius`
// square pixels about the middle of a w x h picture whose pixels are num:den as wide as high:
// radius x den / num stored pixels across.
std::string DiscLevel(uint32_t w, uint32_t h, double radius, int num, int den)
{
    std::ostringstream e;
    e << "'60+120*clip(" << radius << "+0.5-hypot((X+0.5-" << w / 2.0 << ")*" << num << "/" << den
      << "\\,Y+0.5-" << h / 2.0 << ")\\,0\\,1)'";
    return e.str();
}

// ffmpeg input options: two frames of that disc, drawn in YUV or in RGB.
std::string DiscSource(uint32_t w, uint32_t h, const char* rate, double radius, int num, int den, bool rgb)
{
    const std::string level = DiscLevel(w, h, radius, num, den);
    return "-f lavfi -i \"nullsrc=s=" + std::to_string(w) + "x" + std::to_string(h) + ":r=" + rate +
           (rgb ? ",format=gbrp,geq=r=" + level + ":g=" + level + ":b=" + level
                : ",format=yuv444p,geq=lum=" + level + ":cb=128:cr=128") +
           "\" -frames:v 2 ";
}

// A still's rows (the frame source's StillLayout) copied out.
struct Still {
    uint32_t width = 0, height = 0;
    int bits = 8;
    std::vector<uint8_t> bytes;
    double Green(uint32_t x, uint32_t y) const  // 0 ... 1
    {
        const size_t at = (static_cast<size_t>(y) * width + x) * 3 + 1;
        if (bits == 8)
            return bytes[at] / 255.0;
        uint16_t v;
        std::memcpy(&v, bytes.data() + 2 * at, 2);
        return v / 65535.0;
    }
    // The 8-bit R,G,B rows the window shows of it: 16-bit samples rounded to 8 bits.
    avitest::Picture Narrowed() const
    {
        if (bits == 8)
            return avitest::FromRgb(bytes.data(), width, height);
        std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
        for (size_t i = 0; i < rgb.size(); ++i) {
            uint16_t v;
            std::memcpy(&v, bytes.data() + 2 * i, 2);
            rgb[i] = static_cast<uint8_t>((v + 128u) / 257u);
        }
        return avitest::FromRgb(rgb.data(), width, height);
    }
};

Still TakeStill(media::FrameSource& source, uint32_t index)
{
    Still s;
    const uint8_t* rows = source.GetStill(index);
    if (!rows)
        return s;
    s.width = source.StillWidth();
    s.height = source.StillHeight();
    s.bits = pixels::SampleBits(source.StillLayout());
    s.bytes.assign(rows, rows + size_t{s.width} * s.height * 3 * (s.bits / 8));
    return s;
}

// How wide and high the disc is: along the middle row and the middle column (the two middle ones
// averaged where the count is even), each pixel counted by where its level lies between the
// background (a corner) and the disc (the middle), so that the edge counts in fractions.
struct Extent {
    double across = 0, down = 0;
};

Extent DiscExtent(const Still& s)
{
    const auto mean = [&](uint32_t x0, uint32_t y0) {
        double sum = 0;
        for (uint32_t y = y0; y < y0 + 4; ++y)
            for (uint32_t x = x0; x < x0 + 4; ++x)
                sum += s.Green(x, y);
        return sum / 16;
    };
    const double bg = mean(0, 0), fg = mean(s.width / 2 - 2, s.height / 2 - 2);
    const auto part = [&](uint32_t x, uint32_t y) { return std::clamp((s.Green(x, y) - bg) / (fg - bg), 0.0, 1.0); };
    Extent e;
    for (uint32_t x = 0; x < s.width; ++x)
        e.across += (part(x, (s.height - 1) / 2) + part(x, s.height / 2)) / 2;
    for (uint32_t y = 0; y < s.height; ++y)
        e.down += (part((s.width - 1) / 2, y) + part(s.width / 2, y)) / 2;
    return e;
}

struct SquareCase {
    const char* name;
    uint32_t width, height;
    const char* rate;
    const char* encode;  // ffmpeg output options
    bool rgb;            // the disc drawn in RGB (and the encoder given RGB)
    int num, den;        // the true ratio, the disc drawn for it
    double radius;
    media::PictureOptions options;
    const char* note;  // what the frame source says it does
    uint32_t stillWidth;
};

media::PictureOptions Square(int depth = 8, int num = 0, int den = 0)
{
    media::PictureOptions o;
    o.squarePixels = true;
    o.sarNum = num;
    o.sarDen = den;
    o.depth = depth;
    return o;
}

const SquareCase kCases[] = {
    // DV NTSC 4:3: the decoder states 8:9; the file (ffmpeg's vprp) says 1:1, and the codec's wins.
    {"dv_ntsc_4x3", 720, 480, "30000/1001", "-c:v dvvideo -pix_fmt yuv411p", false, 8, 9, 100, Square(),
     "square pixels: 720x480 at 8:9 (as the codec states) becomes 640x480", 640},
    {"dv_pal_16x9", 720, 576, "25", "-c:v dvvideo -pix_fmt yuv420p -aspect 16:9", false, 64, 45, 150, Square(),
     "square pixels: 720x576 at 64:45 (as the codec states) becomes 1024x576", 1024},
    {"dv_pal_16x9_at_16_bits", 720, 576, "25", "-c:v dvvideo -pix_fmt yuv420p -aspect 16:9", false, 64, 45, 150,
     Square(16), "square pixels: 720x576 at 64:45 (as the codec states) becomes 1024x576", 1024},
    // HuffYUV stores no ratio: the file's vprp alone states it.
    {"huffyuv_vprp", 352, 288, "25", "-c:v huffyuv -pix_fmt yuv422p -aspect 4:3", false, 12, 11, 90, Square(),
     "square pixels: 352x288 at 12:11 (as the file states) becomes 384x288", 384},
    // A ratio given overrides the codec's 8:9: 654.5 rounds to 654.
    {"dv_ntsc_given", 720, 480, "30000/1001", "-c:v dvvideo -pix_fmt yuv411p", false, 10, 11, 100,
     Square(8, 10, 11), "square pixels: 720x480 at 10:11 (as given) becomes 654x480", 654},
    // RGB pictures are resampled after their conversion: 213.3 rounds to 214.
    {"bgr24_vprp", 160, 120, "25", "-c:v rawvideo -pix_fmt bgr24 -aspect 16:9", true, 4, 3, 36, Square(),
     "square pixels: 160x120 at 4:3 (as the file states) becomes 214x120", 214},
    {"bgr24_vprp_at_16_bits", 160, 120, "25", "-c:v rawvideo -pix_fmt bgr24 -aspect 16:9", true, 4, 3, 36,
     Square(16), "square pixels: 160x120 at 4:3 (as the file states) becomes 214x120", 214},
    // RGB of 10 bits: resampled at 16 bits, every bit kept.
    {"ffv1_gbrp10_at_16_bits", 160, 120, "25", "-c:v ffv1 -pix_fmt gbrp10le -aspect 16:9", true, 4, 3, 36,
     Square(16), "square pixels: 160x120 at 4:3 (as the file states) becomes 214x120", 214},
    // An odd width at 1:1 goes to the even width above it; 4:2:0 chroma covers a column beyond
    // the picture, which is not resampled with it.
    {"ffv1_odd_width", 161, 121, "25", "-c:v ffv1 -pix_fmt yuv420p", false, 1, 1, 36, Square(),
     "square pixels: 161x121 at 1:1 (as the file states) becomes 162x121", 162},
};

class SquarePixelsTest : public ::testing::TestWithParam<SquareCase> {};

TEST_P(SquarePixelsTest, TheStillIsWidenedByTheRatioAndADiscStaysRound)
{
    const SquareCase& c = GetParam();
    const std::string avi =
        fixtures::Video(std::string("square_") + c.name + ".avi",
                        DiscSource(c.width, c.height, c.rate, c.radius, c.num, c.den, c.rgb) + c.encode);
    ASSERT_FALSE(avi.empty());
    avitest::Opened plain = avitest::Open(avi);
    avitest::Opened o = avitest::Open(avi);
    ASSERT_TRUE(plain && o);
    ASSERT_EQ(o.width, c.width);
    ASSERT_EQ(o.height, c.height);
    std::string error;
    ASSERT_TRUE(o.source->SetPictureOptions(c.options, error)) << error;
    EXPECT_EQ(o.source->StillWidth(), c.stillWidth);
    EXPECT_EQ(o.source->StillHeight(), c.height);
    EXPECT_EQ(o.source->StillLayout(), c.options.depth == 16 ? pixels::FrameLayout::Rgb48 : pixels::FrameLayout::Rgb);
    ASSERT_FALSE(o.source->PictureNotes().empty());
    EXPECT_EQ(o.source->PictureNotes().front(), c.note);

    // The fixture: the disc is as wide as drawn in the stored pixels.
    const Still stored = TakeStill(*plain.source, 0);
    ASSERT_EQ(stored.width, c.width) << plain.source->LastError();
    const Extent before = DiscExtent(stored);
    EXPECT_NEAR(before.across, 2 * c.radius * c.den / c.num, 1.0);
    EXPECT_NEAR(before.down, 2 * c.radius, 1.0);

    // Fetched one by one, each decoded anew.
    std::vector<Still> stills;
    for (uint32_t i = 0; i < 2; ++i) {
        stills.push_back(TakeStill(*o.source, i));
        ASSERT_EQ(stills.back().width, c.stillWidth) << o.source->LastError();
        ASSERT_EQ(stills.back().height, c.height);
    }
    const Extent after = DiscExtent(stills[0]);
    EXPECT_NEAR(after.across / after.down, 1.0, 0.01) << after.across << " x " << after.down;
    EXPECT_NEAR(after.down, 2 * c.radius, 1.0);

    // The read-ahead of a batch hands out the same stills.
    o.source->ReadAhead(0, 1, o.source->StillLayout());
    for (uint32_t i = 0; i < 2; ++i) {
        const Still ahead = TakeStill(*o.source, i);
        EXPECT_TRUE(ahead.bytes == stills[i].bytes) << "frame " << i << " read ahead " << o.source->LastError();
    }
    // The window's picture of each frame (decoded anew as a DIB, or rounded from the 16-bit
    // still) is the still: its size, its values, B,G,R bottom-up.
    for (const uint32_t i : {0u, 1u}) {
        o.source->GetFrame(1 - i);
        const uint8_t* dib = o.source->GetFrame(i);
        EXPECT_EQ(avitest::CheckDibLayout(dib, c.stillWidth, c.height), "");
        const avitest::Picture shown = avitest::FromDib(dib, c.stillWidth, c.height);
        EXPECT_EQ(avitest::FirstDifference(shown, stills[i].Narrowed()), "") << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, SquarePixelsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Pictures whose pixels are square already and whose width is even are not resampled: their
// stills are the bytes of the stills without options, whichever path converts them (the integer
// YUV kernels, raw RGB straight from the file, zimg).
TEST(SquarePixels, OneToOneAtAnEvenWidthLeavesThePictureAsItIs)
{
    const struct {
        const char* name;
        std::string ffmpeg;
        media::PictureOptions options;
    } cases[] = {
        {"ffv1_420", "-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 2 -c:v ffv1 -pix_fmt yuv420p", Square()},
        {"raw_bgr24", "-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 2 -c:v rawvideo -pix_fmt bgr24", Square()},
        {"ffv1_10bit", "-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 2 -c:v ffv1 -pix_fmt yuv422p10le",
         Square()},
        {"dv_ntsc_given_1x1", DiscSource(720, 480, "30000/1001", 100, 8, 9, false) + "-c:v dvvideo -pix_fmt yuv411p",
         Square(8, 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string avi = fixtures::Video(std::string("square_same_") + c.name + ".avi", c.ffmpeg);
        ASSERT_FALSE(avi.empty());
        avitest::Opened plain = avitest::Open(avi);
        avitest::Opened o = avitest::Open(avi);
        ASSERT_TRUE(plain && o);
        std::string error;
        ASSERT_TRUE(o.source->SetPictureOptions(c.options, error)) << error;
        EXPECT_EQ(o.source->StillWidth(), o.width);
        for (uint32_t i = 0; i < 2; ++i) {
            const Still want = TakeStill(*plain.source, i);
            const Still got = TakeStill(*o.source, i);
            ASSERT_FALSE(want.bytes.empty());
            EXPECT_TRUE(got.bytes == want.bytes) << "frame " << i;
        }
    }
}

// A stream that states no ratio (raw RGB, no vprp): square pixels need one given. Refused
// without, the source as it was; with one given, the still is resampled; and options taken
// away again give the plain stills.
TEST(SquarePixels, WithoutAStatedRatioOneMustBeGiven)
{
    avi_writer::VideoStream v;
    v.width = 32;
    v.height = 16;
    const auto pixel = [](uint32_t frame) {
        return [frame](uint32_t x, uint32_t y) { return (x * 8 + frame * 40) % 256 << 16 | (y * 15) << 8 | (x * y) % 256; };
    };
    const std::string path = fixtures::ScratchDir() + "/no_ratio.avi";
    ASSERT_TRUE(avi_writer::WriteBytes(
        path, avi_writer::Make(v, {{avi_writer::PackRows(v, pixel(0))}, {avi_writer::PackRows(v, pixel(1))}})));
    avitest::Opened plain = avitest::Open(path);
    avitest::Opened o = avitest::Open(path);
    ASSERT_TRUE(plain && o);
    EXPECT_EQ(o.source->DescribePictures(2).sarNum, 0);
    EXPECT_FALSE(o.stream->Facts().sampleAspect.Valid());

    std::string error;
    EXPECT_FALSE(o.source->SetPictureOptions(Square(), error));
    EXPECT_NE(error.find("states no pixel aspect ratio"), std::string::npos) << error;
    EXPECT_EQ(o.source->Options(), media::PictureOptions{});
    EXPECT_EQ(o.source->StillWidth(), 32u);
    EXPECT_TRUE(TakeStill(*o.source, 1).bytes == TakeStill(*plain.source, 1).bytes);

    ASSERT_TRUE(o.source->SetPictureOptions(Square(8, 3, 2), error)) << error;
    EXPECT_EQ(o.source->StillWidth(), 48u);
    const Still wide = TakeStill(*o.source, 1);
    ASSERT_EQ(wide.width, 48u) << o.source->LastError();

    ASSERT_TRUE(o.source->SetPictureOptions({}, error)) << error;
    EXPECT_EQ(o.source->StillWidth(), 32u);
    EXPECT_TRUE(o.source->PictureNotes().empty());
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_TRUE(TakeStill(*o.source, i).bytes == TakeStill(*plain.source, i).bytes) << "frame " << i;
}

// Ratios are taken from 1:16 to 16:1, given or stated: beyond, a header is more likely damaged
// than right. A stream stating one beyond is refused as one stating none, naming it; the bounds
// themselves are taken.
TEST(SquarePixels, RatiosBeyondSixteenAreNotTaken)
{
    const std::string wide = fixtures::Video("square_beyond_wide.avi", "-f lavfi -i testsrc=size=64x48:rate=25 "
                                                                       "-frames:v 1 -c:v ffv1 -aspect 40:1");
    const std::string narrow = fixtures::Video("square_beyond_narrow.avi", "-f lavfi -i testsrc=size=64x48:rate=25 "
                                                                           "-frames:v 1 -c:v mpeg4 -aspect 1:40");
    const struct {
        const char* name;
        std::string path;
        media::PictureOptions options;
        const char* error;  // "" when taken
        uint32_t stillWidth;
    } cases[] = {
        {"file states 30:1", wide, Square(), "states no pixel aspect ratio within 1:16 to 16:1 (it states 30:1)", 0},
        {"codec states 3:160", narrow, Square(), "states no pixel aspect ratio within 1:16 to 16:1 (it states 3:160)",
         0},
        {"17:1 given", narrow, Square(8, 17, 1), "a pixel aspect ratio of 17:1 is outside 1:16 to 16:1", 0},
        {"1:17 given", wide, Square(8, 1, 17), "a pixel aspect ratio of 1:17 is outside 1:16 to 16:1", 0},
        {"16:1 given", narrow, Square(8, 16, 1), "", 1024},
        {"1:16 given", wide, Square(8, 1, 16), "", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.path.empty());
        avitest::Opened o = avitest::Open(c.path);
        ASSERT_TRUE(o);
        std::string error;
        const bool taken = o.source->SetPictureOptions(c.options, error);
        EXPECT_EQ(taken, c.error[0] == '\0') << error;
        if (!taken) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_EQ(o.source->StillWidth(), 64u);
            continue;
        }
        EXPECT_EQ(o.source->StillWidth(), c.stillWidth);
        EXPECT_EQ(TakeStill(*o.source, 0).width, c.stillWidth) << o.source->LastError();
    }
}

}  // namespace
