#include "media/analysis/thresholds.h"

#include <charconv>
#include <numeric>

namespace media::analysis {

namespace {

constexpr const char* kNotANumber = "is not a number (digits 0-9 and at most one '.')";

// A decimal number: its digits before and after the '.'.
struct Decimal {
    std::string_view whole;
    std::string_view fraction;
};

bool SplitDecimal(std::string_view text, Decimal& d)
{
    const size_t dot = text.find('.');
    d.whole = text.substr(0, dot);
    d.fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    if (d.whole.empty() && d.fraction.empty())
        return false;
    for (std::string_view part : {d.whole, d.fraction})
        for (char c : part)
            if (c < '0' || c > '9')
                return false;
    return true;
}

// `v` as the shortest text that reads back as it ("100", "2.5"), whatever the locale.
std::string Number(double v)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

}  // namespace

std::string ReadThreshold(const ThresholdRange& range, const std::string* text, double& value)
{
    if (!text) {
        value = range.fallback;
        return "";
    }
    Decimal d;
    if (!SplitDecimal(*text, d))
        return kNotANumber;
    // from_chars reads the '.' whatever the locale (the dialog program's follows the user's).
    double read = 0;
    std::string digits = *text;
    if (d.whole.empty())
        digits.insert(digits.begin(), '0');
    if (digits.back() == '.')
        digits.push_back('0');
    std::from_chars(digits.data(), digits.data() + digits.size(), read, std::chars_format::fixed);
    if (!(read > 0.0) || read > range.high)
        return "is out of range: " + std::string(range.measure) + " above 0 and at most " + Number(range.high);
    value = read;
    return "";
}

std::string ThresholdUsageError(const ThresholdRange& range, std::string_view text, std::string_view fault)
{
    return "'" + std::string(text) + "' after " + std::string(range.option) + "= " + std::string(fault);
}

std::string ReadStretchSeconds(std::string_view text, Fraction& seconds)
{
    Decimal d;
    if (!SplitDecimal(text, d) || d.fraction.size() > 9)
        return "is not a number of seconds (digits 0-9, at most one '.' and 9 decimals)";
    const std::string outOfRange =
        "is out of range: a time above 0 and at most " + std::to_string(kLongestStretch) + " seconds";
    while (d.whole.size() > 1 && d.whole.front() == '0')
        d.whole.remove_prefix(1);
    if (d.whole.size() > 9)
        return outOfRange;
    int64_t num = 0;
    int64_t den = 1;
    for (char c : d.whole)
        num = num * 10 + (c - '0');
    for (char c : d.fraction) {
        num = num * 10 + (c - '0');
        den *= 10;
    }
    if (num <= 0 || num > kLongestStretch * den)
        return outOfRange;
    const int64_t common = std::gcd(num, den);
    seconds = {num / common, den / common};
    return "";
}

}  // namespace media::analysis
