// Constant or variable rate, the rate and duration, and the clocks that name the frames of a
// variable-rate stream.
#include "media/lavf/stream_timing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using media::lavf::ClassifyTiming;
using media::lavf::CommonRateOfTimes;
using media::lavf::FrameClock;
using media::lavf::VariableRateClocks;

// Times of n pictures `step` ticks apart, each moved by jitter[i % jitter.size()].
std::vector<int64_t> Times(int n, int64_t step, std::vector<int64_t> jitter = {0})
{
    std::vector<int64_t> t;
    for (int i = 0; i < n; ++i)
        t.push_back(1000 + i * step + jitter[static_cast<size_t>(i) % jitter.size()]);
    return t;
}

TEST(StreamTiming, ConstantWhenEveryStepIsTheNominalOneWithinATick)
{
    const struct {
        const char* name;
        std::vector<int64_t> times;
        AVRational timeBase, nominal;
        int64_t lastDuration;
        bool constant;
        AVRational rate;
        int64_t duration;
    } cases[] = {
        {"MP4 at 30000/1001", Times(10, 1001), {1, 30000}, {30000, 1001}, 1001, true, {30000, 1001}, 10010},
        {"no nominal rate: the common step", Times(10, 1001), {1, 30000}, {0, 0}, 0, true, {30000, 1001}, 10010},
        // Matroska's milliseconds: 33 and 34 ms steps are within a tick of 33.37 ms.
        {"Matroska ms at 29.97", {0, 33, 67, 100, 133, 167, 200}, {1, 1000}, {30000, 1001}, 0, true, {30000, 1001}, 233},
        {"25 fps, 1/90000", Times(5, 3600), {1, 90000}, {25, 1}, 3600, true, {25, 1}, 18000},
        {"one tick off is still constant", Times(6, 40, {0, 1}), {1, 1000}, {25, 1}, 40, true, {25, 1}, 241},
        {"two ticks off is variable", Times(6, 40, {0, 2}), {1, 1000}, {25, 1}, 40, false, {3000, 121}, 242},
        {"a phone's jitter", {0, 33, 66, 101, 133, 170, 200}, {1, 1000}, {30, 1}, 33, false, {7000, 233}, 233},
        {"one picture", {500}, {1, 1000}, {25, 1}, 0, true, {25, 1}, 40},
        // Times that tell no rate: the nominal one, else none (0/1), never a variable rate of 0.
        {"at one time, lasting a nominal frame", {700, 700, 700}, {1, 1000}, {25, 1}, 0, false, {75, 1}, 40},
        {"at one time, no nominal rate", {700, 700, 700}, {1, 1000}, {0, 0}, 0, true, {0, 1}, 0},
        {"one picture of no duration", {500}, {1, 1000}, {0, 0}, 0, true, {0, 1}, 0},
        {"no times", {}, {1, 1000}, {25, 1}, 0, true, {25, 1}, 0},
        {"no times, no nominal rate", {}, {1, 1000}, {0, 0}, 0, true, {0, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = ClassifyTiming(c.times, c.timeBase, c.nominal, c.lastDuration);
        EXPECT_EQ(t.constant, c.constant);
        EXPECT_EQ(t.rate.num, c.rate.num);
        EXPECT_EQ(t.rate.den, c.rate.den);
        EXPECT_EQ(t.duration, c.duration);
    }
}

// Millisecond times rounded from a rate's exact ones, `n` of them from `first`.
std::vector<int64_t> Milliseconds(int n, int64_t num, int64_t den, int64_t first = 0)
{
    std::vector<int64_t> t;
    for (int64_t i = 0; i < n; ++i)
        t.push_back(first + (i * 1000 * den + num / 2) / num);
    return t;
}

// ASF states no rate: the common rate its millisecond times fit, where the steps alone (33 and
// 34 ms at both 30 and 30000/1001) cannot tell.
TEST(StreamTiming, TheCommonRateThatCoarseTimesFit)
{
    const struct {
        const char* name;
        std::vector<int64_t> times;
        AVRational rate;
    } cases[] = {
        {"30000/1001", Milliseconds(100, 30000, 1001, 500), {30000, 1001}},
        {"30", Milliseconds(100, 30, 1), {30, 1}},
        {"25", Milliseconds(50, 25, 1), {25, 1}},
        {"24000/1001", Milliseconds(100, 24000, 1001), {24000, 1001}},
        {"60000/1001", Milliseconds(200, 60000, 1001), {60000, 1001}},
        // A few pictures fit both 30 and 30000/1001: the one nearer their average step.
        {"a short stream", {0, 33, 67, 100}, {30, 1}},
        {"a phone's jitter", {0, 33, 66, 101, 133, 170, 200}, {0, 0}},
        {"a picture dropped", {0, 40, 80, 160, 200}, {0, 0}},
        {"one picture", {40}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AVRational rate = CommonRateOfTimes(c.times, AVRational{1, 1000});
        EXPECT_EQ(rate.num, c.rate.num);
        EXPECT_EQ(rate.den, c.rate.den);
    }
}

TEST(StreamTiming, VariableRateClocksCountThePicturesOfEachSecond)
{
    // Seconds are counted from the first picture, whatever its own time.
    const std::vector<int64_t> times = {5000, 5040, 5080, 5999, 6000, 6010, 7500, 9000};
    const std::vector<FrameClock> expected = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {2, 0}, {4, 0}};
    EXPECT_EQ(VariableRateClocks(times, {1, 1000}), expected);
    // A time base whose ticks do not divide a second evenly: exact, no rounding up.
    EXPECT_EQ(VariableRateClocks({0, 29999, 30000, 30001}, {1001, 30000}),
              (std::vector<FrameClock>{{0, 0}, {1000, 0}, {1001, 0}, {1001, 1}}));
    EXPECT_TRUE(VariableRateClocks({}, {1, 1000}).empty());
}

}  // namespace
