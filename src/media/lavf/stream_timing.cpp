#include "media/lavf/stream_timing.h"

#include <algorithm>
#include <map>

namespace media::lavf {

namespace {

__extension__ typedef __int128 Wide;  // products of 64-bit times and 32-bit rates

bool Valid(AVRational r) { return r.num > 0 && r.den > 0; }

// The most common step between the times (the smallest of equally common ones).
int64_t CommonStep(const std::vector<int64_t>& times)
{
    std::map<int64_t, size_t> counts;
    for (size_t i = 1; i < times.size(); ++i)
        ++counts[times[i] - times[i - 1]];
    int64_t best = 0;
    size_t most = 0;
    for (const auto& [step, n] : counts) {
        if (step > 0 && n > most) {
            best = step;
            most = n;
        }
    }
    return best;
}

}  // namespace

StreamTiming ClassifyTiming(const std::vector<int64_t>& times, AVRational timeBase, AVRational nominalRate,
                            int64_t lastDuration)
{
    StreamTiming t;
    const auto noRate = [&t, nominalRate] {
        t.constant = true;
        if (Valid(nominalRate))
            av_reduce(&t.rate.num, &t.rate.den, nominalRate.num, nominalRate.den, INT32_MAX);
        else
            t.rate = AVRational{0, 1};
        return t;
    };
    if (times.empty() || !Valid(timeBase))
        return noRate();
    // The nominal frame duration as the fraction nomNum / nomDen of a tick.
    Wide nomNum = 0, nomDen = 1;
    if (Valid(nominalRate)) {
        nomNum = Wide{timeBase.den} * nominalRate.den;
        nomDen = Wide{timeBase.num} * nominalRate.num;
    } else if (const int64_t step = CommonStep(times); step > 0) {
        nomNum = step;
    }
    bool constant = nomNum > 0;
    for (size_t i = 1; constant && i < times.size(); ++i) {
        const Wide step = times[i] - times[i - 1];
        const Wide off = step * nomDen - nomNum;
        constant = (off < 0 ? -off : off) <= nomDen;  // within one tick
    }
    // The last picture lasts as long as the container says, else a nominal frame.
    int64_t last = lastDuration;
    if (last <= 0)
        last = nomNum > 0 ? static_cast<int64_t>((nomNum + nomDen / 2) / nomDen) : 0;
    t.duration = times.back() - times.front() + last;
    t.constant = constant;
    if (constant && Valid(nominalRate)) {
        av_reduce(&t.rate.num, &t.rate.den, nominalRate.num, nominalRate.den, INT32_MAX);
    } else if (constant) {
        // A step of d ticks: rate = 1 / (d x time base).
        av_reduce(&t.rate.num, &t.rate.den, timeBase.den, static_cast<int64_t>(nomNum) * timeBase.num, INT32_MAX);
    } else if (t.duration > 0) {
        av_reduce(&t.rate.num, &t.rate.den, static_cast<int64_t>(times.size()) * timeBase.den,
                  t.duration * timeBase.num, INT32_MAX);
    }
    if (t.rate.num <= 0 || t.rate.den <= 0)
        return noRate();
    return t;
}

AVRational CommonRateOfTimes(const std::vector<int64_t>& times, AVRational timeBase)
{
    static const AVRational kRates[] = {{10, 1},       {12, 1}, {15, 1},          {24000, 1001}, {24, 1},
                                        {25, 1},       {30000, 1001}, {30, 1},    {48, 1},       {50, 1},
                                        {60000, 1001}, {60, 1}, {100, 1},         {120000, 1001}, {120, 1}};
    if (times.size() < 2 || !Valid(timeBase) || times.back() <= times.front())
        return AVRational{0, 0};
    // The average step, in ticks, as span / steps.
    const Wide span = Wide{times.back()} - times.front();
    const Wide steps = static_cast<Wide>(times.size() - 1);
    AVRational best{0, 0};
    Wide bestOffNum = 0, bestOffDen = 1;  // |frame duration - average step|, as a fraction
    for (const AVRational rate : kRates) {
        // A frame lasts frameNum / frameDen ticks.
        const Wide frameNum = Wide{timeBase.den} * rate.den;
        const Wide frameDen = Wide{timeBase.num} * rate.num;
        bool fits = true;
        for (size_t i = 1; fits && i < times.size(); ++i) {
            const Wide off = (Wide{times[i]} - times.front()) * frameDen - static_cast<Wide>(i) * frameNum;
            fits = (off < 0 ? -off : off) <= frameDen;  // within one tick
        }
        if (!fits)
            continue;
        // |frameNum / frameDen - span / steps| = |frameNum * steps - span * frameDen| / (frameDen * steps)
        Wide offNum = frameNum * steps - span * frameDen;
        offNum = offNum < 0 ? -offNum : offNum;
        const Wide offDen = frameDen * steps;
        if (best.den == 0 || offNum * bestOffDen < bestOffNum * offDen) {
            best = rate;
            bestOffNum = offNum;
            bestOffDen = offDen;
        }
    }
    return best;
}

std::vector<FrameClock> VariableRateClocks(const std::vector<int64_t>& times, AVRational timeBase)
{
    std::vector<FrameClock> clocks;
    if (times.empty() || !Valid(timeBase))
        return clocks;
    clocks.reserve(times.size());
    for (size_t i = 0; i < times.size(); ++i) {
        const Wide ticks = Wide{times[i]} - times.front();
        FrameClock c;
        c.second = static_cast<uint64_t>(ticks * timeBase.num / timeBase.den);
        if (i > 0 && clocks.back().second == c.second)
            c.withinSecond = clocks.back().withinSecond + 1;
        clocks.push_back(c);
    }
    return clocks;
}

}  // namespace media::lavf
