// The duration text of both programs: the worked examples, the rates that give no quotient,
// the 32-bit wrap of the whole seconds and hours past two digits.
#include "stills/duration_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct DurationCase {
    const char* name;
    uint32_t frames;
    double fps;
    const char* text;
};

void PrintTo(const DurationCase& c, std::ostream* os)
{
    *os << c.frames << " frames at " << c.fps << " fps";
}

class FormatDurationTest : public ::testing::TestWithParam<DurationCase> {};

TEST_P(FormatDurationTest, PrintsTheWholeSecondsPlusOne)
{
    const DurationCase& c = GetParam();
    EXPECT_EQ(FormatDuration(c.frames, c.fps), c.text);
}

// The rates are those a stream gives, rate / scale of two unsigned 32-bit numbers: 0,
// infinity (scale 0) and not a number (both 0) among them.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatDurationTest,
    ::testing::Values(
        DurationCase{"250_at_25", 250, 25.0, "00:00:11"},
        DurationCase{"1800_at_ntsc", 1800, 30000.0 / 1001.0, "00:01:01"},
        DurationCase{"hours_not_reduced", 7200000, 25.0, "80:00:01"},
        DurationCase{"a_fraction_of_a_second", 1, 25.0, "00:00:01"},
        DurationCase{"no_frames", 0, 25.0, "00:00:01"},
        DurationCase{"rate_0", 100, 0.0, "00:00:01"},
        DurationCase{"no_frames_at_rate_0", 0, 0.0, "00:00:01"},
        DurationCase{"rate_not_a_number", 100, kNaN, "00:00:01"},
        DurationCase{"rate_infinite", 100, kInfinity, "00:00:01"},
        DurationCase{"hours_past_99", 360000, 1.0, "100:00:01"},
        DurationCase{"two_below_2_to_32_seconds", 4294967294u, 1.0, "1193046:28:15"},
        DurationCase{"just_below_2_to_32_seconds_the_second_added_wraps", 4294967295u, 1.0,
                     "00:00:00"},
        DurationCase{"at_2_to_32_seconds", 2147483648u, 0.5, "00:00:01"},
        DurationCase{"just_past_2_to_32_seconds", 2147483649u, 0.5, "00:00:03"},
        DurationCase{"5000000_at_a_thousandth", 5000000, 1.0 / 1000.0, "195842:25:05"},
        DurationCase{"past_what_64_bits_hold", 4294967295u, 1.0 / 4294967295.0, "00:00:01"}),
    [](const ::testing::TestParamInfo<DurationCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
