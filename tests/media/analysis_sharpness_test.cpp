// Sharpness and the sharpest frame of each stretch: the variance of the Laplacian on planes of
// known content; on a pattern panned under a smear of known length along the pan (motion blur),
// frames ranked by their blur and the least blurred chosen in each stretch, of frames or of
// seconds, ties going to the earlier; the stretches' arithmetic.
#include "analysis_clips.h"
#include "analysis_pictures.h"
#include "media/analysis/sharpest_frames.h"
#include "media/analysis/sharpness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace {

using media::Fraction;
using media::analysis::Chosen;
using media::analysis::ComponentPlane;
using media::analysis::kReasonSharpest;
using media::analysis::LaplacianVariance;
using media::analysis::SharpestFrames;
using media::analysis::SharpnessMeter;
using media::analysis::Stretches;

struct PlaneCase {
    const char* name;
    int depth;                                // 8: bytes, else 16-bit words
    int shift;                                // the value's place in its word
    std::function<int(int x, int y)> sample;  // in the plane's own units
    double variance;                          // in 8-bit units squared
};

TEST(LaplacianVariance, OfPlanesOfKnownContent)
{
    const PlaneCase cases[] = {
        {"flat", 8, 0, [](int, int) { return 77; }, 0.0},
        // Every Laplacian +-4 x 255: a variance of 1020^2.
        {"checkerboard", 8, 0, [](int x, int y) { return (x + y) % 2 ? 255 : 0; }, 1020.0 * 1020.0},
        // Columns 0, 1, 0, 1, ... x 100: Laplacian +-200.
        {"stripes", 8, 0, [](int x, int) { return x % 2 * 100; }, 40000.0},
        // Rows 0, 60, 120, 0, ...: Laplacians 0, +180, -180 on rows 1 ... 28 (10, 9 and 9 of them).
        {"rows of three levels", 8, 0, [](int, int y) { return y % 3 * 60; }, 2.0 * 9 * 180 * 180 / 28},
        // A ramp has no second difference.
        {"ramp", 8, 0, [](int x, int y) { return x + 2 * y; }, 0.0},
        // The same stripes at 10 bits (x 4) and in the top bits of words (P010): the same number.
        {"10-bit stripes", 10, 0, [](int x, int) { return x % 2 * 400; }, 40000.0},
        {"10-bit stripes shifted", 10, 6, [](int x, int) { return x % 2 * 400; }, 40000.0},
        {"16-bit stripes", 16, 0, [](int x, int) { return x % 2 * 25600; }, 40000.0},
    };
    for (const PlaneCase& c : cases) {
        const int width = 40, height = 30;
        std::vector<uint16_t> words(static_cast<size_t>(width * height));
        std::vector<uint8_t> bytes(words.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                words[static_cast<size_t>(y * width + x)] = static_cast<uint16_t>(c.sample(x, y) << c.shift);
                bytes[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(c.sample(x, y));
            }
        ComponentPlane plane;
        plane.width = width;
        plane.height = height;
        plane.depth = c.depth;
        plane.shift = c.shift;
        plane.bytes = c.depth > 8 ? 2 : 1;
        plane.step = plane.bytes;
        plane.stride = width * plane.bytes;
        plane.data = c.depth > 8 ? reinterpret_cast<const uint8_t*>(words.data()) : bytes.data();
        EXPECT_NEAR(LaplacianVariance(plane), c.variance, c.variance * 1e-9 + 1e-9) << c.name;
    }
}

// Three stretches of five frames; the smear's length on each frame (1: none), the least of
// each stretch at frames 2, 9 and 10.
const std::vector<int> kSmears = {5, 9, 1, 7, 3, /**/ 9, 13, 5, 7, 3, /**/ 1, 7, 3, 9, 5};
const std::vector<uint32_t> kLeastSmeared = {2, 9, 10};

// Frames coded with many bits (as a camera records), so that coding does not blur some frames
// more than others.
constexpr analysisclips::Coding kFineH264 = {"h264_fine", "-c:v libx264 -preset veryfast -crf 10 -g 50 -pix_fmt yuv420p",
                                             ".mp4"};
constexpr analysisclips::Coding kFineH264TenBit = {
    "h264_fine_10bit", "-c:v libx264 -preset veryfast -crf 10 -g 50 -pix_fmt yuv420p10le", ".mp4"};

class MotionBlur : public testing::TestWithParam<const analysisclips::Coding*> {};

TEST_P(MotionBlur, SharpnessRanksTheFramesOfEachStretchByTheirSmear)
{
    std::vector<double> sharpness;
    SharpnessMeter meter;
    analysisclips::DecodeFrames(analysisclips::MotionBlurClip(*GetParam(), kSmears), [&](uint32_t, const AVFrame& picture) {
        double s = 0;
        std::string error;
        ASSERT_TRUE(meter.Measure(picture, s, error)) << error;
        sharpness.push_back(s);
    });
    ASSERT_EQ(sharpness.size(), kSmears.size());
    for (size_t start = 0; start < kSmears.size(); start += 5) {
        std::vector<size_t> bySharpness(5), bySmear(5);
        std::iota(bySharpness.begin(), bySharpness.end(), start);
        std::iota(bySmear.begin(), bySmear.end(), start);
        std::sort(bySharpness.begin(), bySharpness.end(), [&](size_t a, size_t b) { return sharpness[a] > sharpness[b]; });
        std::sort(bySmear.begin(), bySmear.end(), [&](size_t a, size_t b) { return kSmears[a] < kSmears[b]; });
        EXPECT_EQ(bySharpness, bySmear) << "stretch from frame " << start;
    }
}

INSTANTIATE_TEST_SUITE_P(Codings, MotionBlur, testing::Values(&kFineH264, &kFineH264TenBit),
                         [](const testing::TestParamInfo<const analysisclips::Coding*>& info) {
                             return std::string(info.param->name);
                         });

struct StretchCase {
    const char* name;
    const analysisclips::Coding* coding;
    Stretches stretches;
};

TEST(SharpestFrames, TheLeastBlurredOfEachStretch)
{
    static const std::vector<int64_t> milliseconds = {0, 40, 80, 120, 160, 200, 240, 280, 320, 360, 400, 440, 480, 520, 560};
    const StretchCase cases[] = {
        {"5 frames, h264", &analysisclips::kH264, Stretches::OfFrames(5)},
        {"5 frames, 10-bit h264", &analysisclips::kH264TenBit, Stretches::OfFrames(5)},
        {"0.2 s at 25 frames a second, h264", &analysisclips::kH264, Stretches::OfTime({1, 5}, {25, 1})},
        {"0.2 s of presentation times in ms, 10-bit h264", &analysisclips::kH264TenBit,
         Stretches::OfTime({1, 5}, milliseconds, {1, 1000})},
    };
    for (const StretchCase& c : cases) {
        SharpestFrames sharpest(c.stretches);
        SharpnessMeter meter;
        std::vector<Chosen> chosen;
        std::vector<double> sharpness;
        analysisclips::DecodeFrames(analysisclips::MotionBlurClip(*c.coding, kSmears), [&](uint32_t i, const AVFrame& picture) {
            std::string error;
            double s = 0;
            ASSERT_TRUE(meter.Measure(picture, s, error));
            sharpness.push_back(s);
            ASSERT_TRUE(sharpest.Offer(i, picture, chosen, error)) << error;
        });
        sharpest.Finish(chosen);
        std::vector<uint32_t> indices;
        for (const Chosen& k : chosen) {
            indices.push_back(k.index);
            EXPECT_EQ(k.reason, kReasonSharpest);
            ASSERT_TRUE(k.score);
            EXPECT_DOUBLE_EQ(*k.score, sharpness[k.index]) << c.name;
        }
        EXPECT_EQ(indices, kLeastSmeared) << c.name;
    }
}

TEST(SharpestFrames, TiesGoToTheEarlierFrame)
{
    const media::FramePtr plain = analysispictures::Painted(64, 36, [](int x, int y) {
        return analysispictures::Rgb8{static_cast<uint8_t>(x * 4), static_cast<uint8_t>((x + y) % 2 * 255), 0};
    });
    const media::FramePtr smooth = analysispictures::Painted(64, 36, [](int x, int) {
        return analysispictures::Rgb8{static_cast<uint8_t>(x * 4), 128, 0};
    });
    // Stretches of 3 starting at frame 4 (the run's first): 4-6, 7-9, 10.
    const AVFrame* frames[] = {smooth.get(), plain.get(), plain.get(), plain.get(), plain.get(), smooth.get(), plain.get()};
    SharpestFrames sharpest(Stretches::OfFrames(3));
    std::vector<Chosen> chosen;
    for (uint32_t i = 0; i < 7; ++i) {
        std::string error;
        ASSERT_TRUE(sharpest.Offer(i + 4, *frames[i], chosen, error)) << error;
    }
    sharpest.Finish(chosen);
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_EQ(chosen[0].index, 5u);
    EXPECT_EQ(chosen[1].index, 7u);
    EXPECT_EQ(chosen[2].index, 10u);
    // A reference to the frame's own picture.
    EXPECT_EQ(chosen[0].picture->data[0], plain->data[0]);
}

struct TimeCase {
    const char* name;
    Stretches stretches;
    uint32_t first;
    std::vector<std::pair<uint32_t, int64_t>> stretchOf;  // frame, its stretch
};

TEST(Stretches, OfFramesAndOfTime)
{
    static const std::vector<int64_t> times = {0, 100, 250, 1000, 1001, 2999, 3000};  // ms
    const TimeCase cases[] = {
        {"4 frames from frame 0", Stretches::OfFrames(4), 0, {{0, 0}, {3, 0}, {4, 1}, {11, 2}}},
        {"4 frames from frame 10", Stretches::OfFrames(4), 10, {{10, 0}, {13, 0}, {14, 1}, {22, 3}}},
        // Frame 30 is presented 1.001 s after frame 0: past the first second.
        {"1 s at 30000/1001", Stretches::OfTime({1, 1}, {30000, 1001}), 0, {{0, 0}, {29, 0}, {30, 1}, {59, 1}, {60, 2}}},
        {"1 s at 30000/1001 from frame 15", Stretches::OfTime({1, 1}, {30000, 1001}), 15,
         {{15, 0}, {44, 0}, {45, 1}}},
        {"0.5 s at 25", Stretches::OfTime({1, 2}, {25, 1}), 0, {{12, 0}, {13, 1}, {25, 2}}},
        {"1 s of presentation times", Stretches::OfTime({1, 1}, times, {1, 1000}), 0,
         {{2, 0}, {3, 1}, {5, 2}, {6, 3}, {9, 3}}},
        {"1 s of presentation times from frame 1", Stretches::OfTime({1, 1}, times, {1, 1000}), 1,
         {{3, 0}, {4, 0}, {5, 2}, {6, 2}}},
    };
    for (const TimeCase& c : cases)
        for (const auto& [frame, stretch] : c.stretchOf)
            EXPECT_EQ(c.stretches.Of(c.first, frame), stretch) << c.name << ", frame " << frame;
}

}  // namespace
