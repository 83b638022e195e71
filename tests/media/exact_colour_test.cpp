// YUV streams come out as the nearest levels to the exact conversion of the decoder's own planes
// (computed here in double precision from the definitions), or within one where the exact value
// is within the conversion's rounding of halfway between two, in both layouts, on every kind of
// chroma subsampling, range, matrix, siting and depth a decoder hands out. The fractal's sharp
// colour edges are what show a wrong chroma filter or siting; smooth test cards hide them.
#include "avi_test_util.h"
#include "media/colour/yuv_fixed_point.h"
#include "media/decode/frame_engine.h"
#include "support/fixtures.h"
#include "yuv_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

struct ColourCase {
    const char* name;
    const char* size;
    const char* encode;   // ffmpeg output options
    const char* meaning;  // how the decoder's pictures are to be read: matrix, range, siting, format
    const char* container = "avi";
};

const ColourCase kCases[] = {
    // name               size       encoder options
    //                               the meaning the decoder's pictures carry
    {"raw_i420",          "320x240", "-c:v rawvideo -pix_fmt yuv420p",
                                     "BT.601 limited range, chroma left, yuv420p"},
    {"raw_i420_odd",      "161x121", "-c:v rawvideo -pix_fmt yuv420p",
                                     "BT.601 limited range, chroma left, yuv420p"},
    {"raw_yuy2",          "320x240", "-c:v rawvideo -pix_fmt yuyv422",
                                     "BT.601 limited range, chroma left, yuyv422"},
    {"raw_uyvy",          "162x120", "-c:v rawvideo -pix_fmt uyvy422",
                                     "BT.601 limited range, chroma left, uyvy422"},
    {"raw_nv12",          "320x240", "-c:v rawvideo -pix_fmt nv12",
                                     "BT.601 limited range, chroma left, nv12"},
    {"raw_411",           "320x240", "-c:v rawvideo -pix_fmt yuv411p",
                                     "BT.601 limited range, chroma left, yuv411p"},
    {"raw_yvu9_410",      "320x240", "-c:v rawvideo -pix_fmt yuv410p",
                                     "BT.601 limited range, chroma left, yuv410p"},
    {"raw_nv21",          "320x240", "-c:v rawvideo -pix_fmt nv21",
                                     "BT.601 limited range, chroma left, nv21"},
    {"raw_yvyu",          "320x240", "-c:v rawvideo -pix_fmt yvyu422",
                                     "BT.601 limited range, chroma left, yvyu422"},
    {"mjpeg_420_full",    "320x240", "-c:v mjpeg -q:v 2 -pix_fmt yuvj420p",
                                     "BT.601 full range, chroma center, yuvj420p"},
    {"mjpeg_422_full",    "322x240", "-c:v mjpeg -q:v 2 -pix_fmt yuvj422p",
                                     "BT.601 full range, chroma center, yuvj422p"},
    {"mpeg4_420",         "640x480", "-c:v mpeg4 -q:v 2",
                                     "BT.601 limited range, chroma left, yuv420p"},
    {"h264_bt709",        "320x240", "-vf scale=out_color_matrix=bt709 -c:v libx264 -crf 12 -pix_fmt yuv420p "
                                     "-colorspace bt709 -color_primaries bt709 -color_trc bt709",
                                     "BT.709 limited range, chroma left, yuv420p"},
    {"h264_full_range",   "320x240", "-c:v libx264 -crf 12 -pix_fmt yuvj420p",
                                     "BT.601 full range, chroma left, yuvj420p"},
    {"huffyuv_422",       "320x240", "-c:v huffyuv -pix_fmt yuv422p",
                                     "BT.601 limited range, chroma left, yuv422p"},
    {"dv_ntsc_411",       "720x480", "-r 30000/1001 -c:v dvvideo -pix_fmt yuv411p",
                                     "BT.601 limited range, chroma topleft, yuv411p"},
    {"dv_pal_420",        "720x576", "-c:v dvvideo -pix_fmt yuv420p",
                                     "BT.601 limited range, chroma topleft, yuv420p"},
    {"ffv1_420_10bit",    "320x240", "-c:v ffv1 -pix_fmt yuv420p10le",
                                     "BT.601 limited range, chroma left, yuv420p10le"},
    {"ffv1_444",          "160x120", "-c:v ffv1 -pix_fmt yuv444p",
                                     "BT.601 limited range, chroma left, yuv444p"},
    {"v210_422_10bit",    "320x240", "-c:v v210",
                                     "BT.601 limited range, chroma left, yuv422p10le"},
    {"h264_bt2020_10bit", "320x240", "-c:v libx264 -crf 12 -pix_fmt yuv420p10le -colorspace bt2020nc "
                                     "-color_primaries bt2020 -color_trc bt2020-10",
                                     "BT.2020 limited range, chroma left, yuv420p10le"},
    // Other kinds of file: HD in BT.709, HDR in BT.2020 at 10 bits (matrixed exactly; the
    // transfer (PQ here) is not mapped: no tone mapping).
    {"mp4_h264_bt709",    "320x240", "-vf scale=out_color_matrix=bt709 -c:v libx264 -crf 12 -pix_fmt yuv420p "
                                     "-colorspace bt709 -color_primaries bt709 -color_trc bt709",
                                     "BT.709 limited range, chroma left, yuv420p", "mp4"},
    {"mp4_hevc_bt2020_pq", "320x240", "-c:v libx265 -x265-params log-level=error:crf=12 -pix_fmt yuv420p10le "
                                     "-colorspace bt2020nc -color_primaries bt2020 -color_trc smpte2084",
                                     "BT.2020 limited range, chroma left, yuv420p10le", "mp4"},
    {"mkv_vp9_bt709",     "320x240", "-vf scale=out_color_matrix=bt709 -c:v libvpx-vp9 -crf 10 -b:v 0 "
                                     "-deadline realtime -cpu-used 8 -pix_fmt yuv420p -colorspace bt709",
                                     "BT.709 limited range, chroma left, yuv420p", "mkv"},
};

class ExactColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ExactColourTest, EveryPixelIsTheNearestLevelOfTheExactConversion)
{
    const ColourCase& c = GetParam();
    const std::string avi = fixtures::Video(std::string("colour_") + c.name + "." + c.container,
                                            std::string("-f lavfi -i mandelbrot=size=") + c.size +
                                                ":rate=25 -frames:v 2 " + c.encode);
    ASSERT_FALSE(avi.empty());
    avitest::Opened o = avitest::Open(avi);
    ASSERT_TRUE(o);
    // The values as coded, by the matrix alone: an HDR stream's are tone-mapped by default.
    media::PictureOptions asStored;
    asStored.hdr = media::HdrMode::AsStored;
    std::string error;
    ASSERT_TRUE(o.source->SetPictureOptions(asStored, error)) << error;
    auto engine = avitest::OpenEngine(avi);
    ASSERT_TRUE(engine);
    for (uint32_t i = 0; i < o.length; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        media::FramePtr picture;
        ASSERT_TRUE(engine->FetchPicture(i, picture)) << engine->LastError();
        const avitest::ExactRgb exact = avitest::ExactConversion(*picture);
        EXPECT_EQ(exact.what, c.meaning);
        ASSERT_EQ(exact.width, o.width) << exact.what;
        ASSERT_EQ(exact.height, o.height);
        // Both layouts; each fetch decodes anew (the frame on hand is dropped by the other one).
        const avitest::Picture rgb = avitest::FromRgb(o.source->GetFrameRgb(i), o.width, o.height);
        o.source->GetFrame(i + 1 < o.length ? i + 1 : 0);
        const avitest::Picture dib = avitest::FromDib(o.source->GetFrame(i), o.width, o.height);
        for (const auto& [layout, got] : {std::pair{"rgb", &rgb}, std::pair{"dib", &dib}}) {
            ASSERT_EQ(got->bgr.size(), exact.rgb.size()) << layout << ": " << o.source->LastError();
            size_t off = 0, notNearest = 0, worst = 0, at = 0;
            for (size_t k = 0; k < exact.rgb.size(); ++k) {
                // Picture holds B,G,R; the reference R,G,B.
                const size_t bgr = k / 3 * 3 + 2 - k % 3;
                const size_t d = static_cast<size_t>(std::abs(int{got->bgr[bgr]} - int{exact.rgb[k]}));
                off += d > 0;
                if (!avitest::IsNearestLevel(exact.levels[k], got->bgr[bgr], media::colour::kErrorBound) &&
                    notNearest++ == 0)
                    at = k;
                worst = std::max(worst, d);
            }
            // The nearest level, but where the exact value is within the conversion's rounding of
            // halfway between two, and so never more than one level off.
            EXPECT_EQ(notNearest, 0u) << layout << " (" << exact.what << "): pixel (" << at / 3 % o.width << ", "
                                      << at / 3 / o.width << ") channel " << "RGB"[at % 3] << " is "
                                      << int{got->bgr[at / 3 * 3 + 2 - at % 3]} << ", exactly "
                                      << exact.levels[at] << "; " << off << " of " << exact.rgb.size()
                                      << " values differ from the nearest, " << worst << " levels at most";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, ExactColourTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
