// The frames of a run: every step-th of a range and a sorted list alike, where a frame falls in
// it, the run from a place on and below a stream's length.
#include "media/decode/frame_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using media::decode::FrameRun;

std::vector<uint32_t> Frames(const FrameRun& run)
{
    std::vector<uint32_t> frames;
    for (uint64_t p = 0; p < run.Size(); ++p)
        frames.push_back(run[p]);
    return frames;
}

TEST(FrameRun, FramesPositionsAndParts)
{
    const struct {
        const char* name;
        FrameRun run;
        std::vector<uint32_t> frames;
        std::vector<std::pair<uint32_t, uint64_t>> positions;  // frame -> place of the first at or after it
        uint64_t from;
        std::vector<uint32_t> fromOn;
        uint32_t length;
        std::vector<uint32_t> below;
    } cases[] = {
        {"every 3rd of 4 to 17", FrameRun::Every(4, 17, 3), {4, 7, 10, 13, 16},
         {{0, 0}, {4, 0}, {5, 1}, {7, 1}, {16, 4}, {17, 5}, {4000000000u, 5}}, 2, {10, 13, 16}, 13, {4, 7, 10}},
        {"every frame", FrameRun::Every(0, 3), {0, 1, 2, 3}, {{2, 2}, {9, 4}}, 4, {}, 100, {0, 1, 2, 3}},
        {"a step of 0 is 1", FrameRun::Every(5, 6, 0), {5, 6}, {{6, 1}}, 1, {6}, 6, {5}},
        {"an empty range", FrameRun::Every(9, 3), {}, {{0, 0}, {9, 0}}, 0, {}, 10, {}},
        {"to the largest frame", FrameRun::Every(4294967290u, 4294967295u, 5), {4294967290u, 4294967295u},
         {{4294967291u, 1}, {4294967295u, 1}}, 1, {4294967295u}, 4294967295u, {4294967290u}},
        {"a list, sorted, each once", FrameRun::Listed({40, 3, 9, 3, 0, 41}), {0, 3, 9, 40, 41},
         {{0, 0}, {1, 1}, {9, 2}, {10, 3}, {42, 5}}, 3, {40, 41}, 40, {0, 3, 9}},
        {"an empty list", FrameRun::Listed({}), {}, {{5, 0}}, 1, {}, 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Frames(c.run), c.frames);
        EXPECT_EQ(c.run.Empty(), c.frames.empty());
        if (!c.frames.empty()) {
            EXPECT_EQ(c.run.Front(), c.frames.front());
            EXPECT_EQ(c.run.Back(), c.frames.back());
        }
        for (const auto& [frame, position] : c.positions)
            EXPECT_EQ(c.run.PositionOf(frame), position) << "frame " << frame;
        const FrameRun from = c.run.From(c.from);
        EXPECT_EQ(Frames(from), c.fromOn);
        EXPECT_EQ(from.IsList(), c.run.IsList());
        EXPECT_EQ(Frames(c.run.Below(c.length)), c.below);
        // A part of a part.
        EXPECT_EQ(Frames(from.Below(c.length)), Frames(c.run.Below(c.length).From(c.from)));
    }
}

}  // namespace
