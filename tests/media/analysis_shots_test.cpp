// The first frame of each shot: on clips of different content joined at known frames (with a
// flash and a fade through black among them), decoded by the frame engine, every cut found at
// its frame and nothing else; and the rules for flashes, dark frames and the end of a run, on
// pictures painted frame by frame.
#include "analysis_clips.h"
#include "analysis_pictures.h"
#include "media/analysis/cut_detector.h"
#include "media/analysis/thresholds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using media::analysis::Chosen;
using media::analysis::CutDetector;
using media::analysis::kReasonScene;
using media::analysis::kSceneThresholdDefault;

std::vector<uint32_t> Indices(const std::vector<Chosen>& chosen)
{
    std::vector<uint32_t> indices;
    for (const Chosen& c : chosen)
        indices.push_back(c.index);
    return indices;
}

class ShotsClip : public testing::TestWithParam<const analysisclips::Coding*> {};

// Cuts at 30, 60, 90 and 120; the flash at 72-73 none; the fade out (140-149) and in (150-159)
// one, at 160, the first frame the fade-in has brought to full light.
TEST_P(ShotsClip, EveryCutIsFoundAtItsFrameAndNothingElse)
{
    CutDetector cuts(kSceneThresholdDefault);
    std::vector<Chosen> chosen;
    std::vector<const uint8_t*> offered;  // each frame's luma plane
    analysisclips::DecodeFrames(analysisclips::ShotsClip(*GetParam()), [&](uint32_t i, const AVFrame& picture) {
        offered.push_back(picture.data[0]);
        std::string error;
        const size_t before = chosen.size();
        ASSERT_TRUE(cuts.Offer(i, picture, chosen, error)) << error;
        // Decided at most two frames after they are offered.
        for (size_t k = before; k < chosen.size(); ++k)
            EXPECT_GE(chosen[k].index + 2, i) << "frame " << chosen[k].index << " came out at " << i;
    });
    cuts.Finish(chosen);
    EXPECT_EQ(Indices(chosen), (std::vector<uint32_t>{0, 30, 60, 90, 120, 160}));
    for (const Chosen& c : chosen) {
        EXPECT_EQ(c.reason, kReasonScene);
        ASSERT_TRUE(c.picture);
        EXPECT_EQ(c.picture->data[0], offered[c.index]) << "frame " << c.index << "'s own picture, not a copy";
        if (c.index == 0) {
            EXPECT_FALSE(c.score) << "the run's first frame has no difference";
        } else {
            ASSERT_TRUE(c.score);
            EXPECT_GE(*c.score, kSceneThresholdDefault) << c.index;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codings, ShotsClip, testing::Values(&analysisclips::kH264, &analysisclips::kH264TenBit),
                         [](const testing::TestParamInfo<const analysisclips::Coding*>& info) {
                             return std::string(info.param->name);
                         });

// A frame painted as one of three shots (flat fields of different hue, each with a small
// square that moves a little every frame), at a brightness, lit by a flash, or part of the way
// through a dissolve to another shot.
struct Painted {
    char shot;             // 'A', 'B', 'C'
    double light = 1.0;    // 0 black ... 1 the shot as it is
    bool flash = false;    // washed towards white
    char toward = 0;       // a dissolve to this shot...
    double through = 0.0;  // ...this far
};

analysispictures::Rgb8 ShotPixel(char shot, int x, int y, int frame)
{
    const analysispictures::Rgb8 fields[] = {{200, 60, 60}, {60, 80, 230}, {70, 190, 90}};
    const bool square = x >= 10 + frame % 7 && x < 20 + frame % 7 && y >= 20 && y < 30;
    return square ? analysispictures::Rgb8{240, 240, 80} : fields[shot - 'A'];
}

media::FramePtr Paint(const Painted& p, int frame)
{
    return analysispictures::Painted(96, 54, [&](int x, int y) {
        const analysispictures::Rgb8 a = ShotPixel(p.shot, x, y, frame);
        const analysispictures::Rgb8 b = p.toward ? ShotPixel(p.toward, x, y, frame) : a;
        const auto level = [&](uint8_t va, uint8_t vb) {
            const double v = va + p.through * (vb - va);
            const double lit = p.flash ? v + 0.7 * (255 - v) : v * p.light;
            return static_cast<uint8_t>(lit + 0.5);
        };
        return analysispictures::Rgb8{level(a.r, b.r), level(a.g, b.g), level(a.b, b.b)};
    });
}

std::vector<Painted> Shot(char shot, int frames, double light = 1.0)
{
    return std::vector<Painted>(static_cast<size_t>(frames), Painted{shot, light});
}

std::vector<Painted> Join(std::initializer_list<std::vector<Painted>> parts)
{
    std::vector<Painted> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<Painted> Lights(char shot, std::initializer_list<double> lights)
{
    std::vector<Painted> frames;
    for (double light : lights)
        frames.push_back({shot, light});
    return frames;
}

std::vector<Painted> Flash(char shot, int frames)
{
    return std::vector<Painted>(static_cast<size_t>(frames), Painted{shot, 1.0, true});
}

// A dissolve from one shot to another over `frames` frames (the last still part `from`).
std::vector<Painted> Dissolve(char from, char to, int frames)
{
    std::vector<Painted> mixed;
    for (int k = 1; k <= frames; ++k)
        mixed.push_back({from, 1.0, false, to, static_cast<double>(k) / (frames + 1)});
    return mixed;
}

struct RuleCase {
    const char* name;
    std::vector<Painted> frames;
    std::vector<uint32_t> cuts;
};

std::vector<RuleCase> RuleCases()
{
    return {
        {"two shots", Join({Shot('A', 6), Shot('B', 6)}), {0, 6}},
        {"three shots, one of a single frame", Join({Shot('A', 4), Shot('B', 1), Shot('C', 5)}), {0, 4, 5}},
        {"a flash of one frame", Join({Shot('A', 5), Flash('A', 1), Shot('A', 5)}), {0}},
        {"a flash of two frames", Join({Shot('A', 5), Flash('A', 2), Shot('A', 5)}), {0}},
        {"three bright frames are a shot", Join({Shot('A', 5), Flash('A', 3), Shot('A', 5)}), {0, 5, 8}},
        {"a flash right after a cut", Join({Shot('A', 4), Shot('B', 3), Flash('B', 1), Shot('B', 4)}), {0, 4}},
        {"a cut as the last frame", Join({Shot('A', 5), Shot('B', 1)}), {0, 5}},
        {"a flash as the last frames cannot be told from a cut", Join({Shot('A', 5), Flash('A', 2)}), {0, 5}},
        {"a fade out and in: one cut, where the fade-in ends",
         Join({Shot('A', 4), Lights('A', {0.75, 0.5, 0.25, 0.0}), Lights('B', {0.0, 0.25, 0.5, 0.75}), Shot('B', 4)}),
         {0, 12}},
        {"a fade out and a cut in", Join({Shot('A', 4), Lights('A', {0.6, 0.3, 0.0, 0.0}), Shot('B', 4)}), {0, 8}},
        {"a cut to black and a fade in", Join({Shot('A', 4), Shot('A', 3, 0.0), Lights('B', {0.3, 0.6}), Shot('B', 3)}),
         {0, 9}},
        {"a fade out and in of the same shot",
         Join({Shot('A', 3), Lights('A', {0.75, 0.5, 0.25, 0.0, 0.0, 0.25, 0.5, 0.75}), Shot('A', 3)}), {0, 11}},
        {"a black frame inside a shot", Join({Shot('A', 4), Shot('A', 1, 0.0), Shot('A', 4)}), {0}},
        {"a light in the dark is no fade-in", Join({Shot('A', 3), Shot('A', 3, 0.0), Shot('B', 1), Shot('A', 3, 0.0)}), {0}},
        {"a run that starts dark", Join({Shot('A', 2, 0.0), Lights('A', {0.4, 0.8}), Shot('A', 3)}), {0, 4}},
        {"a fade to black at the end", Join({Shot('A', 4), Lights('A', {0.75, 0.5, 0.25, 0.0, 0.0})}), {0}},
        {"a dissolve gives no cut", Join({Shot('A', 3), Dissolve('A', 'B', 12), Shot('B', 3)}), {0}},
        {"one frame", Shot('A', 1), {0}},
    };
}

TEST(CutRules, FlashesFadesAndTheEndOfARun)
{
    for (const RuleCase& c : RuleCases()) {
        CutDetector cuts(kSceneThresholdDefault);
        std::vector<Chosen> chosen;
        std::vector<const AVFrame*> pictures;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const media::FramePtr picture = Paint(c.frames[i], static_cast<int>(i));
            std::string error;
            ASSERT_TRUE(cuts.Offer(static_cast<uint32_t>(i), *picture, chosen, error)) << c.name << ": " << error;
        }
        cuts.Finish(chosen);
        EXPECT_EQ(Indices(chosen), c.cuts) << c.name;
    }
}

}  // namespace
