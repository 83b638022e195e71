/*
 * Numbers the stretch a frame falls in, counted from the run's first frame. Stretches are measured
 * either in frames or in time, with times from a frame rate or from a list of timestamps.
 */
#include "media/analysis/stretches.h"

#include <algorithm>

namespace media::analysis {

namespace {

__extension__ typedef __int128 Wide;  // products of a tick count and two 64-bit terms

}  // namespace

Stretches Stretches::OfFrames(uint32_t frames)
{
    Stretches s;
    s.m_frames = std::max<uint32_t>(frames, 1);
    return s;
}

Stretches Stretches::OfTime(Fraction seconds, Fraction rate)
{
    Stretches s;
    s.m_seconds = seconds;
    // The inverse of the frame rate is the tick base, so ticks are frame indices: at 25/1 a tick
    // is 1/25 s.
    s.m_base = {rate.den, rate.num};
    return s;
}

Stretches Stretches::OfTime(Fraction seconds, std::span<const int64_t> times, Fraction base)
{
    Stretches s;
    s.m_seconds = seconds;
    s.m_base = base;
    s.m_times = times;
    return s;
}

int64_t Stretches::Tick(uint32_t index) const
{
    if (m_times.empty())
        return index;
    // Indices past the end of the list take its last time.
    return m_times[std::min<size_t>(index, m_times.size() - 1)];
}

int64_t Stretches::Of(uint32_t first, uint32_t index) const
{
    if (index <= first)
        return 0;
    if (m_frames)
        return (index - first) / m_frames;
    // floor(ticks x base / seconds), all terms positive.
    const Wide ticks = std::max<int64_t>(Tick(index) - Tick(first), 0);
    // Example: 2 s stretches at 25/1, frame 60: 60 x 1 x 1 / (25 x 2) is 1, the second stretch.
    const Wide num = ticks * m_base.num * m_seconds.den;
    const Wide den = Wide{m_base.den} * m_seconds.num;
    if (den <= 0)
        return 0;
    return static_cast<int64_t>(num / den);
}

}  // namespace media::analysis
