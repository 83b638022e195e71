// How a run is cut into the stretches of which SharpestFrames keeps one frame each: a number
// of frames, or a length of presentation time. The first stretch starts at the run's first
// frame (the range's start), as --every counts from it.
#pragma once

#include "media/video_facts.h"

#include <cstdint>
#include <span>

namespace media::analysis {

class Stretches {
public:
    // Stretches of `frames` frames (at least 1): the run's first frame and the frames - 1 after
    // it, and so on.
    static Stretches OfFrames(uint32_t frames);
    // Stretches of `seconds` (above 0) of presentation time: a frame belongs to stretch k when
    // it is presented at least k x seconds and less than (k + 1) x seconds after the run's first
    // frame. Frame i is presented at i x rate.den / rate.num seconds (a constant `rate`, valid).
    static Stretches OfTime(Fraction seconds, Fraction rate);
    // ...or, for a stream of variable rate, at times[i] x base.num / base.den seconds (the
    // container's presentation times, ascending, which must outlive the stretches; a frame past
    // their end is taken as presented with the last of them).
    static Stretches OfTime(Fraction seconds, std::span<const int64_t> times, Fraction base);

    // The stretch of frame `index` (at or after `first`), counted from the stretch of frame
    // `first`, the run's first frame (0).
    int64_t Of(uint32_t first, uint32_t index) const;

private:
    Stretches() = default;
    int64_t Tick(uint32_t index) const;

    uint32_t m_frames = 0;  // stretches of frames; 0: of time
    // A stretch of time: a frame's tick (its index, or times[index]) x m_base seconds.
    Fraction m_seconds;
    Fraction m_base;
    std::span<const int64_t> m_times;  // empty: the tick is the index
};

}  // namespace media::analysis
