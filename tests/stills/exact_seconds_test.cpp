// Times in seconds from exact fractions: rounding at halves, carries into the whole seconds,
// signs, 64-bit extremes, and the exact expansion of denominators of 2s and 5s.
#include "stills/exact_seconds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using stills::ExactSeconds;
using stills::RoundedSeconds;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr uint64_t kMaxDen = std::numeric_limits<uint64_t>::max();

TEST(RoundedSeconds, RoundsHalvesAwayFromZero)
{
    const struct { int64_t num; uint64_t den; int decimals; const char* text; } rows[] = {
        {0, 1, 3, "0.000"},
        {301, 25, 3, "12.040"},
        {1, 2000, 3, "0.001"},        // exactly half a thousandth: up
        {1, 2001, 3, "0.000"},        // just under half
        {1999, 2000, 3, "1.000"},     // 0.9995: the carry reaches the seconds
        {1001, 30000, 3, "0.033"},
        {1001, 30000, 6, "0.033367"},
        {2, 3, 3, "0.667"},
        {1, 2, 0, "1"},
        {-1, 2, 0, "-1"},
        {-1, 2000, 3, "-0.001"},
        {-1, 3000, 3, "0.000"},       // rounds to zero: no sign
        {7, 1, 6, "7.000000"},
        {1, 3, 20, "0.333333333333333333"},  // decimals clamped to 18
        {kMax, 1, 3, "9223372036854775807.000"},
        {kMax, 3, 3, "3074457345618258602.333"},
        {kMin, 1, 1, "-9223372036854775808.0"},
        {kMax, kMaxDen, 18, "0.500000000000000000"},  // 0.49999999999999999997...
        {1, kMaxDen, 18, "0.000000000000000000"},
        {5, 0, 2, "5.00"},                                  // denominator 0 taken as 1
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.num) + "/" + std::to_string(r.den) + " to " + std::to_string(r.decimals));
        EXPECT_EQ(RoundedSeconds(r.num, r.den, r.decimals), r.text);
    }
}

TEST(ExactSeconds, ExpandsOnlyDenominatorsOfTwosAndFives)
{
    const struct { int64_t num; uint64_t den; const char* text; } rows[] = {
        {0, 1, "0"},
        {0, 3, "0"},
        {2, 5, "0.4"},
        {10, 4, "2.5"},
        {6, 3, "2"},             // reduced first
        {3, 6, "0.5"},
        {1, 1000, "0.001"},
        {-1, 8, "-0.125"},
        {kMax, 1, "9223372036854775807"},
        {kMin, 1, "-9223372036854775808"},
        {1, uint64_t{1} << 63, "0.000000000000000000108420217248550443400745280086994171142578125"},
        {1, 7450580596923828125ull, "0.000000000000000000134217728"},  // 5^27
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.num) + "/" + std::to_string(r.den));
        ASSERT_TRUE(ExactSeconds(r.num, r.den).has_value());
        EXPECT_EQ(*ExactSeconds(r.num, r.den), r.text);
    }
    for (const uint64_t den : {uint64_t{3}, uint64_t{30000}, uint64_t{1001}, kMaxDen})
        EXPECT_FALSE(ExactSeconds(1, den).has_value()) << den;
}

}  // namespace
