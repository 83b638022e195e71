#include "media/es/stream_rate.h"

#include <cmath>

namespace media::es {

namespace {

constexpr int64_t kWrap = int64_t{1} << 33;
// A step of the clock between pictures that follow in the file larger than this forward, or
// this back (pictures stored before those they are shown after step back a few frames), is a
// jump (segments joined, a capture's clock reset), not the stream's pace.
constexpr int64_t kJumpForward = 5 * 90000;
constexpr int64_t kJumpBack = 90000;
// Pictures a stretch needs for its count to say the rate.
constexpr int64_t kEnoughPictures = 24;

constexpr Fraction kCommonRates[] = {{24000, 1001}, {24, 1},        {25, 1},  {30000, 1001}, {30, 1},
                                     {48, 1},       {50, 1},        {60000, 1001}, {60, 1},   {120, 1},
                                     {15, 1},       {12, 1},        {10, 1},  {120000, 1001}};

double Value(const Fraction& f) { return static_cast<double>(f.num) / static_cast<double>(f.den); }

}  // namespace

Fraction StreamRate(const std::vector<IndexedPicture>& pictures, AVRational stated)
{
    // Stretches of pictures whose stamps (unwrapped) follow without a jump.
    int64_t bestCount = 0, bestSpan = 0;
    int64_t offset = 0, previous = kNoTime;
    int64_t lo = 0, hi = 0, first = -1, last = -1;
    auto close = [&] {
        if (first >= 0 && hi > lo && last - first + 1 > bestCount) {
            bestCount = last - first + 1;
            bestSpan = hi - lo;
        }
    };
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (pictures[i].pts == kNoTime)
            continue;
        int64_t t = pictures[i].pts + offset;
        if (previous != kNoTime && t < previous - kWrap / 2) {
            offset += kWrap;  // the 33-bit clock wrapped
            t += kWrap;
        }
        if (previous == kNoTime || t - previous > kJumpForward || previous - t > kJumpBack) {
            close();
            first = static_cast<int64_t>(i);
            lo = hi = t;
        }
        lo = std::min(lo, t);
        hi = std::max(hi, t);
        last = static_cast<int64_t>(i);
        previous = t;
    }
    close();
    const Fraction codec{stated.num, stated.den};
    if (bestCount < kEnoughPictures || bestSpan <= 0)
        return codec.Valid() ? codec : Fraction{};
    const double measured = static_cast<double>(bestCount - 1) * 90000.0 / static_cast<double>(bestSpan);
    // The count is off by the few pictures that reordering moves across a stretch's ends, and
    // a stretch cut short loses some: near enough to the codec's own rate is that rate.
    if (codec.Valid() && std::fabs(Value(codec) / measured - 1.0) < 0.05)
        return codec;
    for (const Fraction& common : kCommonRates)
        if (std::fabs(Value(common) / measured - 1.0) < 0.015)
            return common;
    return codec.Valid() ? codec : Fraction{static_cast<int64_t>(std::llround(measured * 1000.0)), 1000};
}

}  // namespace media::es
