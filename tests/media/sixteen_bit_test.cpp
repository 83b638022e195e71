// 16-bit stills: YUV pictures of any depth are converted at 16 bits, every sample the nearest
// 16-bit level to the exact conversion (double precision, from the definitions); RGB and grey
// pictures of more than 8 bits keep all their bits; 8-bit RGB pictures are their 8-bit stills
// spread over 16 bits (x 257); the window shows a 16-bit still
// rounded to 8 bits; a batch's read-ahead gives the same stills as fetches one by one.
#include "avi_test_util.h"
#include "media/decode/frame_engine.h"
#include "media/frame_source.h"
#include "media/picture_options.h"
#include "support/avi_writer.h"
#include "support/fixtures.h"
#include "yuv_reference.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

media::PictureOptions Depth16()
{
    media::PictureOptions o;
    o.depth = 16;
    return o;
}

// The 16-bit samples of a still of width x height (R,G,B, top row first).
std::vector<uint16_t> Samples(const uint8_t* rows, uint32_t width, uint32_t height)
{
    std::vector<uint16_t> v(static_cast<size_t>(width) * height * 3);
    if (rows)
        std::memcpy(v.data(), rows, v.size() * 2);
    else
        v.clear();
    return v;
}

// The 8-bit R,G,B rows of 16-bit samples each rounded to the nearest 8-bit level.
std::vector<uint8_t> Narrowed(const std::vector<uint16_t>& samples)
{
    std::vector<uint8_t> rgb(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        rgb[i] = static_cast<uint8_t>((samples[i] + 128u) / 257u);
    return rgb;
}

// The nearest 16-bit level, but for zimg's single-precision arithmetic (a hundredth of a level
// at most): where the exact value lies that close to halfway, either of the two around it.
constexpr double kWithin = 0.5 + 1.0 / 16;

struct DeepCase {
    const char* name;
    const char* size;
    const char* encode;  // ffmpeg output options
    const char* format;  // the decoder's pictures
};

const DeepCase kDeepCases[] = {
    {"ffv1_420_10bit", "96x64", "-c:v ffv1 -pix_fmt yuv420p10le", "yuv420p10le"},
    {"ffv1_420_10bit_odd", "97x65", "-c:v ffv1 -pix_fmt yuv420p10le", "yuv420p10le"},
    {"v210_422_10bit", "96x64", "-c:v v210", "yuv422p10le"},
    // 8-bit pictures, which the 8-bit stills take through the integer kernels.
    {"ffv1_420_8bit", "96x64", "-c:v ffv1 -pix_fmt yuv420p", "yuv420p"},
    {"raw_yuy2_8bit", "96x64", "-c:v rawvideo -pix_fmt yuyv422", "yuyv422"},
    {"mjpeg_full_range", "96x64", "-c:v mjpeg -q:v 2 -pix_fmt yuvj422p", "yuvj422p"},
};

class SixteenBitTest : public ::testing::TestWithParam<DeepCase> {};

TEST_P(SixteenBitTest, EverySampleIsTheNearestLevelOfTheExactConversion)
{
    const DeepCase& c = GetParam();
    // The fractal's sharp colour edges show a wrong chroma filter or siting.
    const std::string avi = fixtures::Video(std::string("deep_") + c.name + ".avi",
                                            std::string("-f lavfi -i mandelbrot=size=") + c.size +
                                                ":rate=25 -frames:v 2 " + c.encode);
    ASSERT_FALSE(avi.empty());
    avitest::Opened o = avitest::Open(avi);
    avitest::Opened batch = avitest::Open(avi, media::FrameSourceUse::Batches);
    ASSERT_TRUE(o && batch);
    auto engine = avitest::OpenEngine(avi);
    ASSERT_TRUE(engine);
    std::string error;
    ASSERT_TRUE(o.source->SetPictureOptions(Depth16(), error)) << error;
    ASSERT_TRUE(batch.source->SetPictureOptions(Depth16(), error)) << error;
    EXPECT_EQ(o.source->StillLayout(), pixels::FrameLayout::Rgb48);
    EXPECT_TRUE(o.source->PictureNotes().empty()) << o.source->PictureNotes().front();
    batch.source->ReadAhead(0, o.length - 1, pixels::FrameLayout::Rgb48);

    size_t offGrid = 0;  // samples that are no 8-bit level x 257
    for (uint32_t i = 0; i < o.length; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        media::FramePtr picture;
        ASSERT_TRUE(engine->FetchPicture(i, picture)) << engine->LastError();
        const avitest::ExactRgb exact = avitest::ExactConversion(*picture);
        ASSERT_NE(exact.what.find(c.format), std::string::npos) << exact.what;
        const std::vector<uint16_t> still = Samples(o.source->GetStill(i), o.width, o.height);
        ASSERT_EQ(still.size(), exact.unit.size()) << o.source->LastError();
        size_t beyond = 0, at = 0;
        double worst = 0;
        for (size_t k = 0; k < still.size(); ++k) {
            const double d = std::abs(still[k] - exact.unit[k] * 65535);
            if (d > kWithin && beyond++ == 0)
                at = k;
            worst = std::max(worst, d);
            offGrid += still[k] % 257 != 0;
        }
        EXPECT_EQ(beyond, 0u) << exact.what << ": pixel (" << at / 3 % o.width << ", " << at / 3 / o.width
                              << ") channel " << "RGB"[at % 3] << " is " << still[at] << ", exactly "
                              << exact.unit[at] * 65535 << "; " << worst << " levels off at most";

        // The read-ahead's still is the same.
        EXPECT_TRUE(Samples(batch.source->GetStill(i), o.width, o.height) == still) << batch.source->LastError();
        // The window's 8-bit pictures are the still rounded: from the still on hand, and decoded anew.
        const std::vector<uint8_t> narrow = Narrowed(still);
        const uint8_t* rgb = o.source->GetFrameRgb(i);
        ASSERT_NE(rgb, nullptr);
        EXPECT_EQ(avitest::FirstDifference(avitest::FromRgb(rgb, o.width, o.height),
                                           avitest::FromRgb(narrow.data(), o.width, o.height)),
                  "");
        o.source->GetFrame(i + 1 < o.length ? i + 1 : 0);
        const uint8_t* dib = o.source->GetFrame(i);
        EXPECT_EQ(avitest::CheckDibLayout(dib, o.width, o.height), "");
        EXPECT_EQ(avitest::FirstDifference(avitest::FromDib(dib, o.width, o.height),
                                           avitest::FromRgb(narrow.data(), o.width, o.height)),
                  "");
    }
    // Converted at 16 bits, not 8-bit levels spread.
    EXPECT_GT(offGrid, 0u);
}

INSTANTIATE_TEST_SUITE_P(Streams, SixteenBitTest, ::testing::ValuesIn(kDeepCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 8-bit RGB and palette pictures hold 8-bit levels: their 16-bit stills are exactly the 8-bit
// stills x 257 (so 0 stays 0 and 255 becomes 65535), and the summary says so.
TEST(SixteenBits, EightBitRgbIsSpreadByTwoHundredFiftySeven)
{
    avi_writer::VideoStream pal;
    pal.width = 24;
    pal.height = 10;
    pal.bitCount = 8;
    for (uint32_t i = 0; i < 256; ++i)
        pal.palette.push_back((i * 37 % 256) << 16 | (255 - i) << 8 | i * 11 % 256);
    const std::string palette = fixtures::ScratchDir() + "/pal8.avi";
    ASSERT_TRUE(avi_writer::WriteBytes(
        palette, avi_writer::Make(pal, {{avi_writer::PackRows(pal, [](uint32_t x, uint32_t y) { return (x * 10 + y) % 256; })},
                                        {avi_writer::PackRows(pal, [](uint32_t x, uint32_t y) { return (x + y * 7) % 256; })}})));
    const struct {
        const char* name;
        std::string path;
        const char* format;
    } cases[] = {
        {"bgr24", fixtures::Video("deep_raw_bgr24.avi", "-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 2 "
                                                        "-c:v rawvideo -pix_fmt bgr24"),
         "bgr24"},
        {"ffv1_bgr0", fixtures::Video("deep_ffv1_rgb.avi", "-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 2 "
                                                           "-c:v ffv1 -pix_fmt bgr0"),
         "bgr0"},
        {"pal8", palette, "pal8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        avitest::Opened plain = avitest::Open(c.path);
        avitest::Opened o = avitest::Open(c.path);
        ASSERT_TRUE(plain && o);
        std::string error;
        ASSERT_TRUE(o.source->SetPictureOptions(Depth16(), error)) << error;
        ASSERT_EQ(o.source->PictureNotes().size(), 1u);
        EXPECT_EQ(o.source->PictureNotes()[0], std::string("16 bits: the source's pixels (") + c.format +
                                                   ") are 8-bit levels, scaled to 16 bits (x 257)");
        for (uint32_t i = 0; i < o.length; ++i) {
            const uint8_t* rgb = plain.source->GetFrameRgb(i);
            const std::vector<uint16_t> still = Samples(o.source->GetStill(i), o.width, o.height);
            ASSERT_TRUE(rgb && !still.empty()) << o.source->LastError();
            size_t wrong = 0;
            for (size_t k = 0; k < still.size(); ++k)
                wrong += still[k] != rgb[k] * 257u;
            EXPECT_EQ(wrong, 0u) << "frame " << i;
        }
    }
}

// RGB and grey pictures of 9 to 16 bits: each sample is its value at 16 bits, v x 65535 /
// (2^depth - 1) rounded, grey on all three; none is first cut to 8 bits. Nothing is said of
// scaling, which does not happen.
TEST(SixteenBits, DeepRgbAndGreyKeepTheirBits)
{
    const struct {
        const char* name;
        const char* encode;
    } cases[] = {
        {"ffv1_gbrp10", "-c:v ffv1 -pix_fmt gbrp10le"},
        {"ffv1_gbrp16", "-c:v ffv1 -pix_fmt gbrp16le"},
        {"ffv1_gray16", "-c:v ffv1 -pix_fmt gray16le"},
        {"ffv1_gray10", "-c:v ffv1 -pix_fmt gray10le"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string avi = fixtures::Video(std::string("deep_") + c.name + ".avi",
                                                std::string("-f lavfi -i mandelbrot=size=48x32:rate=25 -frames:v 2 ") +
                                                    c.encode);
        ASSERT_FALSE(avi.empty());
        avitest::Opened o = avitest::Open(avi);
        ASSERT_TRUE(o);
        auto engine = avitest::OpenEngine(avi);
        ASSERT_TRUE(engine);
        std::string error;
        ASSERT_TRUE(o.source->SetPictureOptions(Depth16(), error)) << error;
        EXPECT_TRUE(o.source->PictureNotes().empty()) << o.source->PictureNotes().front();
        for (uint32_t i = 0; i < o.length; ++i) {
            media::FramePtr picture;
            ASSERT_TRUE(engine->FetchPicture(i, picture)) << engine->LastError();
            const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
            ASSERT_TRUE(d);
            const uint32_t max = (1u << d->comp[0].depth) - 1;
            const std::vector<uint16_t> still = Samples(o.source->GetStill(i), o.width, o.height);
            ASSERT_FALSE(still.empty()) << o.source->LastError();
            std::vector<uint16_t> row(o.width);
            size_t wrong = 0, first = 0;
            for (uint32_t y = 0; y < o.height; ++y) {
                for (int channel = 0; channel < 3; ++channel) {
                    // The descriptor lists R, G, B; grey has one component.
                    av_read_image_line2(row.data(), const_cast<const uint8_t**>(picture->data), picture->linesize, d,
                                        0, static_cast<int>(y), d->nb_components >= 3 ? channel : 0,
                                        static_cast<int>(o.width), 0, 2);
                    for (uint32_t x = 0; x < o.width; ++x) {
                        const size_t k = (static_cast<size_t>(y) * o.width + x) * 3 + channel;
                        const auto want = static_cast<uint16_t>((row[x] * 65535u + max / 2) / max);
                        if (still[k] != want && wrong++ == 0)
                            first = k;
                    }
                }
            }
            EXPECT_EQ(wrong, 0u) << "frame " << i << ": sample " << first << " is " << still[first];
        }
    }
}

}  // namespace
