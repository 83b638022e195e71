#include "stills/exact_seconds.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace stills {

namespace {

// The remainder times a power of ten needs up to 64 + 60 bits.
__extension__ typedef unsigned __int128 Wide;

// |n| without overflow for INT64_MIN.
uint64_t Magnitude(int64_t n)
{
    return n < 0 ? uint64_t{0} - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
}

}  // namespace

std::string RoundedSeconds(int64_t num, uint64_t den, int decimals)
{
    if (den == 0)
        den = 1;
    decimals = std::clamp(decimals, 0, 18);
    uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;

    const uint64_t magnitude = Magnitude(num);
    uint64_t whole = magnitude / den;  // at most 2^63: one more still fits
    const Wide scaled = Wide{magnitude % den} * scale;
    uint64_t fraction = static_cast<uint64_t>(scaled / den);
    if ((scaled % den) * 2 >= den && ++fraction == scale) {
        fraction = 0;
        ++whole;
    }

    std::string text = num < 0 && (whole != 0 || fraction != 0) ? "-" : "";
    text += std::to_string(whole);
    if (decimals > 0) {
        char digits[24];
        const int length = std::snprintf(digits, sizeof digits, ".%0*llu", decimals,
                                         static_cast<unsigned long long>(fraction));
        text.append(digits, static_cast<size_t>(length));
    }
    return text;
}

std::optional<std::string> ExactSeconds(int64_t num, uint64_t den)
{
    if (den == 0)
        den = 1;
    uint64_t magnitude = Magnitude(num);
    const uint64_t common = std::gcd(magnitude, den);  // den when num is 0
    magnitude /= common;
    den /= common;

    uint64_t others = den;
    while (others % 2 == 0)
        others /= 2;
    while (others % 5 == 0)
        others /= 5;
    if (others != 1)
        return std::nullopt;

    // Long division: a denominator of 2^a 5^b ends after max(a, b) digits, at most 63.
    std::string text = num < 0 && magnitude != 0 ? "-" : "";
    text += std::to_string(magnitude / den);
    Wide rest = magnitude % den;
    if (rest != 0)
        text += '.';
    while (rest != 0) {
        rest *= 10;
        text += static_cast<char>('0' + static_cast<int>(rest / den));
        rest %= den;
    }
    return text;
}

}  // namespace stills
