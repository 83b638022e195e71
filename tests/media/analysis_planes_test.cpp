// Small pictures made from the decoder's own planes: cells averaged over the samples they
// cover, every pixel format read as libswscale reads it (its own planes where they are bytes or
// 16-bit words, a copy for the rest), and the size of the small picture.
#include "analysis_pictures.h"
#include "media/analysis/cell_average.h"
#include "media/analysis/picture_differences.h"
#include "media/analysis/small_picture.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <string>
#include <vector>

namespace {

using media::analysis::AverageCells;
using media::analysis::CellSums;
using media::analysis::ComponentPlane;
using media::analysis::PicturePlanes;
using media::analysis::PlaneReader;
using media::analysis::SmallPicture;
using media::analysis::SmallPictureMaker;
using media::analysis::SmallPictureSize;

TEST(CellAverage, EachCellIsTheMeanOfTheSamplesItCovers)
{
    // 7 x 5 samples, value 10 x row + column, into 3 x 2 cells: columns 0-1, 2-3, 4-6 and rows
    // 0-1, 2-4 (cell c from floor(c x 7 / 3), cell r from floor(r x 5 / 2)).
    std::vector<uint8_t> samples;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x)  // a row of 8: one byte of padding
            samples.push_back(static_cast<uint8_t>(10 * y + x));
    ComponentPlane plane;
    plane.data = samples.data();
    plane.stride = 8;
    plane.width = 7;
    plane.height = 5;
    float cells[6] = {};
    CellSums sums;
    AverageCells(plane, 3, 2, cells, sums);
    const float expected[6] = {5.5f, 7.5f, 10.0f, 30.5f, 32.5f, 35.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(cells[i], expected[i]) << "cell " << i;

    // A grid finer than the plane: each cell takes at least one sample.
    float fine[14 * 10] = {};
    AverageCells(plane, 14, 10, fine, sums);
    EXPECT_FLOAT_EQ(fine[0], 0.0f);
    EXPECT_FLOAT_EQ(fine[13], 6.0f);
    EXPECT_FLOAT_EQ(fine[9 * 14 + 13], 46.0f);
}

TEST(CellAverage, TallCellsAreAveragedOverFourOrFiveOfTheirRows)
{
    // 3 x 34 samples, 100 on rows 0, 4, 8, ... and 0 on the others, into 1 x 2 cells of 17 rows:
    // read on rows 0, 4, 8, 12, 16 (all 100) and 17, 21, 25, 29, 33 (all 0), every fourth from
    // each cell's first.
    std::vector<uint8_t> samples;
    for (int y = 0; y < 34; ++y)
        samples.insert(samples.end(), 3, static_cast<uint8_t>(y % 4 ? 0 : 100));
    ComponentPlane plane;
    plane.data = samples.data();
    plane.stride = 3;
    plane.width = 3;
    plane.height = 34;
    float cells[5] = {};
    CellSums sums;
    AverageCells(plane, 1, 2, cells, sums);
    EXPECT_FLOAT_EQ(cells[0], 100.0f);
    EXPECT_FLOAT_EQ(cells[1], 0.0f);
    // Cells of up to 7 rows, every row: rows 0 ... 5.
    AverageCells(plane, 1, 5, cells, sums);
    EXPECT_FLOAT_EQ(cells[0], 200.0f / 6.0f);
}

struct SizeCase {
    int width, height, smallWidth, smallHeight;
};

TEST(SmallPictureSize, KeepsTheProportionsWithinItsCells)
{
    const SizeCase cases[] = {
        {1920, 1080, 128, 72}, {3840, 2160, 128, 72}, {720, 576, 107, 85}, {1080, 1920, 72, 128},
        {640, 360, 128, 72},   {128, 72, 128, 72},    {100, 50, 100, 50},  {1, 1, 1, 1},
    };
    for (const SizeCase& c : cases) {
        const auto size = SmallPictureSize(c.width, c.height);
        EXPECT_EQ(size.width, c.smallWidth) << c.width << "x" << c.height;
        EXPECT_EQ(size.height, c.smallHeight) << c.width << "x" << c.height;
    }
}

struct FormatCase {
    const char* format;
    bool direct;  // read from the picture's own planes
};

class SmallPictureFormats : public testing::TestWithParam<FormatCase> {};

// A picture of every hue across, dark to bright down, with fine detail.
media::FramePtr Pattern()
{
    return analysispictures::Painted(256, 144, [](int x, int y) {
        const double hue = x / 256.0 * 6.0;
        const double value = 0.15 + 0.85 * y / 143.0;
        const double fraction = hue - std::floor(hue);
        const double rgb[6][3] = {{1, fraction, 0}, {1 - fraction, 1, 0}, {0, 1, fraction},
                                  {0, 1 - fraction, 1}, {fraction, 0, 1}, {1, 0, 1 - fraction}};
        const double* c = rgb[static_cast<int>(hue) % 6];
        const double detail = ((x + y) % 3) * 0.05;
        const auto level = [&](double v) { return static_cast<uint8_t>(std::lround(255 * value * (0.85 * v + detail))); };
        return analysispictures::Rgb8{level(c[0]), level(c[1]), level(c[2])};
    });
}

// The small picture of each format matches the one of the same picture as libswscale reads
// it into 16-bit RGB (its own matrix and range code): luma within a level, the shot difference
// within one percent.
TEST_P(SmallPictureFormats, MatchTheSamePictureReadByLibswscale)
{
    const FormatCase& c = GetParam();
    const AVPixelFormat format = av_get_pix_fmt(c.format);
    ASSERT_NE(format, AV_PIX_FMT_NONE) << c.format;
    EXPECT_EQ(PlaneReader::ReadsDirectly(format), c.direct);
    const media::FramePtr source = Pattern();
    const media::FramePtr picture =
        format == AV_PIX_FMT_PAL8 ? analysispictures::PalettePicture(256, 144) : analysispictures::Converted(*source, format);
    ASSERT_TRUE(picture);
    const media::FramePtr reference = analysispictures::Converted(*picture, AV_PIX_FMT_GBRP16);
    ASSERT_TRUE(reference);

    SmallPictureMaker maker;
    SmallPicture mine, theirs;
    std::string error;
    ASSERT_TRUE(maker.Make(*picture, mine, error)) << error;
    ASSERT_TRUE(SmallPictureMaker().Make(*reference, theirs, error)) << error;
    ASSERT_EQ(mine.width, 128);
    ASSERT_EQ(mine.height, 72);
    double lumaDifference = 0;
    for (size_t i = 0; i < mine.Cells(); ++i)
        lumaDifference += std::fabs(mine.luma[i] - theirs.luma[i]);
    EXPECT_LT(lumaDifference / static_cast<double>(mine.Cells()), 1.0);
    EXPECT_LT(media::analysis::ShotDifference(mine, theirs), 1.0);
    EXPECT_NEAR(mine.brightness, theirs.brightness, 0.01);

    if (c.direct) {
        // Read in place: the detail component points into the picture's own planes.
        PicturePlanes planes;
        ASSERT_TRUE(PlaneReader().Read(*picture, planes, error));
        bool inside = false;
        for (int p = 0; p < 4 && picture->buf[p]; ++p)
            inside |= planes.Detail().data >= picture->buf[p]->data &&
                      planes.Detail().data < picture->buf[p]->data + picture->buf[p]->size;
        EXPECT_TRUE(inside);
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, SmallPictureFormats,
    testing::Values(FormatCase{"yuv420p", true}, FormatCase{"yuvj420p", true}, FormatCase{"yuv422p10le", true},
                    FormatCase{"yuv444p16le", true}, FormatCase{"yuva420p", true}, FormatCase{"nv12", true},
                    FormatCase{"nv21", true}, FormatCase{"nv24", true}, FormatCase{"p010le", true},
                    FormatCase{"p016le", true}, FormatCase{"yuyv422", true}, FormatCase{"uyvy422", true},
                    FormatCase{"rgb24", true}, FormatCase{"bgr0", true}, FormatCase{"rgba", true},
                    FormatCase{"gbrp", true}, FormatCase{"gbrp10le", true}, FormatCase{"rgb48le", true},
                    FormatCase{"gray", true}, FormatCase{"gray10le", true}, FormatCase{"ya8", true},
                    // Read through a copy:
                    FormatCase{"pal8", false}, FormatCase{"yuv420p10be", false}, FormatCase{"rgb565le", false},
                    FormatCase{"x2rgb10le", false}, FormatCase{"bgr8", false}, FormatCase{"monob", false},
                    FormatCase{"grayf32le", false}, FormatCase{"gbrpf32le", false}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.format); });

TEST(SmallPictureFormats, AFormatNothingReadsIsRefusedByName)
{
    media::FramePtr picture(av_frame_alloc());
    picture->format = AV_PIX_FMT_UYYVYY411;
    picture->width = 64;
    picture->height = 36;
    ASSERT_GE(av_frame_get_buffer(picture.get(), 0), 0);
    SmallPicture small;
    std::string error;
    EXPECT_FALSE(SmallPictureMaker().Make(*picture, small, error));
    EXPECT_NE(error.find("uyyvyy411"), std::string::npos) << error;
}

}  // namespace
