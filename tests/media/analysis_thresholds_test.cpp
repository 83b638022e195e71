// The numbers users give the frame choices: thresholds within their ranges, their defaults when
// none is given, stretch lengths read exactly, and usage errors that name the option and value.
#include "media/analysis/thresholds.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using media::Fraction;
using media::analysis::kDuplicateThreshold;
using media::analysis::kSceneThreshold;
using media::analysis::ReadStretchSeconds;
using media::analysis::ReadThreshold;
using media::analysis::ThresholdRange;
using media::analysis::ThresholdUsageError;

struct ThresholdCase {
    const ThresholdRange* range;
    std::optional<std::string> text;  // none: the option given without a value
    double value;                     // when read
    const char* usageError;           // "" when read
};

TEST(Thresholds, ReadWithinTheirRanges)
{
    const ThresholdCase cases[] = {
        {&kSceneThreshold, std::nullopt, 12.0, ""},
        {&kSceneThreshold, "30", 30.0, ""},
        {&kSceneThreshold, "7.5", 7.5, ""},
        {&kSceneThreshold, ".5", 0.5, ""},
        {&kSceneThreshold, "100", 100.0, ""},
        {&kSceneThreshold, "12.", 12.0, ""},
        {&kSceneThreshold, "0", 0, "'0' after --scenes= is out of range: a shot difference above 0 and at most 100"},
        {&kSceneThreshold, "100.01", 0,
         "'100.01' after --scenes= is out of range: a shot difference above 0 and at most 100"},
        {&kSceneThreshold, "150", 0, "'150' after --scenes= is out of range: a shot difference above 0 and at most 100"},
        {&kSceneThreshold, "-5", 0, "'-5' after --scenes= is not a number (digits 0-9 and at most one '.')"},
        {&kSceneThreshold, "1e1", 0, "'1e1' after --scenes= is not a number (digits 0-9 and at most one '.')"},
        {&kSceneThreshold, "", 0, "'' after --scenes= is not a number (digits 0-9 and at most one '.')"},
        {&kSceneThreshold, ".", 0, "'.' after --scenes= is not a number (digits 0-9 and at most one '.')"},
        {&kSceneThreshold, "1.2.3", 0, "'1.2.3' after --scenes= is not a number (digits 0-9 and at most one '.')"},
        {&kDuplicateThreshold, std::nullopt, 2.0, ""},
        {&kDuplicateThreshold, "0.25", 0.25, ""},
        {&kDuplicateThreshold, "255", 255.0, ""},
        {&kDuplicateThreshold, "256", 0,
         "'256' after --skip-duplicates= is out of range: a duplicate difference above 0 and at most 255"},
        {&kDuplicateThreshold, "0.0", 0,
         "'0.0' after --skip-duplicates= is out of range: a duplicate difference above 0 and at most 255"},
        {&kDuplicateThreshold, "two", 0,
         "'two' after --skip-duplicates= is not a number (digits 0-9 and at most one '.')"},
    };
    for (const ThresholdCase& c : cases) {
        const std::string shown = c.text ? "'" + *c.text + "'" : "none";
        double value = -1;
        const std::string fault = ReadThreshold(*c.range, c.text ? &*c.text : nullptr, value);
        if (*c.usageError == '\0') {
            EXPECT_EQ(fault, "") << shown;
            EXPECT_DOUBLE_EQ(value, c.value) << shown;
        } else {
            EXPECT_EQ(ThresholdUsageError(*c.range, c.text.value_or(""), fault), c.usageError) << shown;
            EXPECT_DOUBLE_EQ(value, -1) << shown << ": left as it was";
        }
    }
}

struct StretchCase {
    const char* text;
    Fraction seconds;
    const char* fault;
};

TEST(Thresholds, StretchSecondsReadExactly)
{
    const StretchCase cases[] = {
        {"1", {1, 1}, ""},
        {"0.04", {1, 25}, ""},
        {"2.5", {5, 2}, ""},
        {"0.333", {333, 1000}, ""},
        {"007", {7, 1}, ""},
        {"86400", {86400, 1}, ""},
        {"0.000000001", {1, 1000000000}, ""},
        {"0", {0, 0}, "is out of range: a time above 0 and at most 86400 seconds"},
        {"86400.5", {0, 0}, "is out of range: a time above 0 and at most 86400 seconds"},
        {"99999999999999999999", {0, 0}, "is out of range: a time above 0 and at most 86400 seconds"},
        {"0.0000000001", {0, 0}, "is not a number of seconds (digits 0-9, at most one '.' and 9 decimals)"},
        {"1:00", {0, 0}, "is not a number of seconds (digits 0-9, at most one '.' and 9 decimals)"},
        {"", {0, 0}, "is not a number of seconds (digits 0-9, at most one '.' and 9 decimals)"},
    };
    for (const StretchCase& c : cases) {
        Fraction seconds;
        EXPECT_EQ(ReadStretchSeconds(c.text, seconds), c.fault) << c.text;
        if (*c.fault == '\0') {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        }
    }
}

}  // namespace
