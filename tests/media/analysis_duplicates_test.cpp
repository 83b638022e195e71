// No near-duplicates: on a clip with a frozen picture, a capture that shows each picture twice
// and a slow pan (noise added to every frame before coding), the repeated frames are left out
// and every frame of the pan kept; after another selector, its choices filtered with their
// reasons and scores kept.
#include "analysis_clips.h"
#include "analysis_pictures.h"
#include "media/analysis/cut_detector.h"
#include "media/analysis/duplicate_filter.h"
#include "media/analysis/sharpest_frames.h"
#include "media/analysis/thresholds.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using media::analysis::Chosen;
using media::analysis::CutDetector;
using media::analysis::DuplicateFilter;
using media::analysis::kDuplicateThresholdDefault;
using media::analysis::kReasonScene;
using media::analysis::kReasonSharpest;
using media::analysis::kSceneThresholdDefault;
using media::analysis::SharpestFrames;
using media::analysis::Stretches;

std::vector<uint32_t> Indices(const std::vector<Chosen>& chosen)
{
    std::vector<uint32_t> indices;
    for (const Chosen& c : chosen)
        indices.push_back(c.index);
    return indices;
}

// The frames of the repeats clip to keep: 0 (the frozen picture), then every new picture of the
// capture (20, 22, ... 58: the pictures 21, 23, ... repeat), then the whole pan (60 ... 99).
std::vector<uint32_t> KeptOfRepeats()
{
    std::vector<uint32_t> kept = {0};
    for (uint32_t i = 20; i < 60; i += 2)
        kept.push_back(i);
    for (uint32_t i = 60; i < 100; ++i)
        kept.push_back(i);
    return kept;
}

class RepeatsClip : public testing::TestWithParam<const analysisclips::Coding*> {};

TEST_P(RepeatsClip, RepeatedFramesAreLeftOutAndSlowMotionKept)
{
    DuplicateFilter filter(nullptr, kDuplicateThresholdDefault, "every");
    std::vector<Chosen> kept;
    std::vector<const uint8_t*> offered;
    analysisclips::DecodeFrames(analysisclips::RepeatsClip(*GetParam()), [&](uint32_t i, const AVFrame& picture) {
        offered.push_back(picture.data[0]);
        std::string error;
        const size_t before = kept.size();
        ASSERT_TRUE(filter.Offer(i, picture, kept, error)) << error;
        for (size_t k = before; k < kept.size(); ++k)
            EXPECT_EQ(kept[k].index, i) << "decided when offered";
    });
    filter.Finish(kept);
    EXPECT_EQ(Indices(kept), KeptOfRepeats());
    for (const Chosen& c : kept) {
        EXPECT_EQ(c.reason, "every");
        EXPECT_FALSE(c.score);
        EXPECT_EQ(c.change.has_value(), c.index != 0) << c.index;
        if (c.change) {
            EXPECT_GE(*c.change, kDuplicateThresholdDefault) << c.index;
        }
        ASSERT_TRUE(c.picture);
        EXPECT_EQ(c.picture->data[0], offered[c.index]);
    }
}

INSTANTIATE_TEST_SUITE_P(Codings, RepeatsClip, testing::Values(&analysisclips::kH264, &analysisclips::kH264TenBit),
                         [](const testing::TestParamInfo<const analysisclips::Coding*>& info) {
                             return std::string(info.param->name);
                         });

// A picture of a ramp lifted by `light` levels, with a bright square at `square`, and a
// pattern of noise of up to 2 levels that `noise` shifts.
media::FramePtr Picture(int square, int light, int noise)
{
    return analysispictures::Painted(128, 72, [&](int x, int y) {
        const bool in = x >= square && x < square + 8 && y >= 30 && y < 38;
        const auto v = static_cast<uint8_t>(in ? 250 : 40 + x + light + (x * 7 + y * 13 + noise) % 3);
        return analysispictures::Rgb8{v, v, v};
    });
}

struct Frame {
    int square;
    int light;
};

struct FilterCase {
    const char* name;
    std::vector<Frame> frames;  // the noise shifted every frame
    std::vector<uint32_t> kept;
};

// Compared with the last frame kept, not the one before: a picture brightening by a level a
// frame (no single step reaching the threshold of 2.5) is kept each time it has changed by 3.
TEST(DuplicateFilter, ComparesWithTheLastFrameKept)
{
    const FilterCase cases[] = {
        {"still, with noise", {{10, 0}, {10, 0}, {10, 0}, {10, 0}}, {0}},
        {"a square that jumps", {{10, 0}, {40, 0}, {40, 0}, {70, 0}, {70, 0}}, {0, 1, 3}},
        {"a slow change", {{10, 0}, {10, 1}, {10, 2}, {10, 3}, {10, 4}, {10, 5}, {10, 6}, {10, 7}, {10, 8}, {10, 9}},
         {0, 3, 6, 9}},
    };
    for (const FilterCase& c : cases) {
        DuplicateFilter filter(nullptr, 2.5, "every");
        std::vector<Chosen> kept;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const media::FramePtr picture = Picture(c.frames[i].square, c.frames[i].light, static_cast<int>(i));
            std::string error;
            ASSERT_TRUE(filter.Offer(static_cast<uint32_t>(i), *picture, kept, error)) << error;
        }
        filter.Finish(kept);
        EXPECT_EQ(Indices(kept), c.kept) << c.name;
    }
}

// After the cut detector: the shots clip's cuts are no duplicates of each other and all stay,
// with their reason and difference.
TEST(DuplicateFilter, FollowsTheCutDetector)
{
    DuplicateFilter filter(std::make_unique<CutDetector>(kSceneThresholdDefault), kDuplicateThresholdDefault);
    std::vector<Chosen> kept;
    analysisclips::DecodeFrames(analysisclips::ShotsClip(analysisclips::kH264), [&](uint32_t i, const AVFrame& picture) {
        std::string error;
        ASSERT_TRUE(filter.Offer(i, picture, kept, error)) << error;
    });
    filter.Finish(kept);
    EXPECT_EQ(Indices(kept), (std::vector<uint32_t>{0, 30, 60, 90, 120, 160}));
    for (const Chosen& c : kept) {
        EXPECT_EQ(c.reason, kReasonScene);
        EXPECT_EQ(c.score.has_value(), c.index != 0);
        EXPECT_EQ(c.change.has_value(), c.index != 0);
    }
}

// After the sharpest of every 4 frames of the repeats clip: of the frozen picture's five
// stretches one frame is kept, the first; of the capture's, every stretch brings new pictures.
TEST(DuplicateFilter, FollowsTheSharpestFrames)
{
    DuplicateFilter filter(std::make_unique<SharpestFrames>(Stretches::OfFrames(4)), kDuplicateThresholdDefault);
    std::vector<Chosen> kept;
    analysisclips::DecodeFrames(analysisclips::RepeatsClip(analysisclips::kH264), [&](uint32_t i, const AVFrame& picture) {
        std::string error;
        ASSERT_TRUE(filter.Offer(i, picture, kept, error)) << error;
    });
    filter.Finish(kept);
    ASSERT_EQ(kept.size(), 1u + 10u + 10u);
    EXPECT_LT(kept[0].index, 4u);
    EXPECT_GE(kept[1].index, 20u);
    for (size_t k = 1; k < kept.size(); ++k)
        EXPECT_EQ(kept[k].index / 4, 5 + (k - 1)) << "one of each stretch from frame 20";
    for (const Chosen& c : kept) {
        EXPECT_EQ(c.reason, kReasonSharpest);
        EXPECT_TRUE(c.score);
    }
}

}  // namespace
