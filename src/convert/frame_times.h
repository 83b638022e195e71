// Times on a stream's clock, as exact fractions (never a double on the way): a time as the
// command line writes it, and the frames a time falls between, by the stream's rate or, for a
// variable-rate stream, by when each frame is presented. Plain C++.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "media/video_facts.h"

namespace media {
class VideoStream;
}

// A time: numerator / denominator seconds.
struct TimeValue {
    uint64_t numerator = 0;
    uint64_t denominator = 1;  // a power of ten, as ParseTime reads it
};
// Seconds ("12.5", up to 9 decimals) or HH:MM:SS[.fff] (minutes and seconds of two digits each,
// below 60; hours of up to 6 digits); nothing when `text` is no time in either form.
std::optional<TimeValue> ParseTime(const std::string& text);

// When a stream's frames start. Frame k of a constant-rate stream starts at k x den / num
// seconds of its rate; a variable-rate stream's frames when they are presented, from the first
// frame's presentation.
class FrameTimeline {
public:
    // The stream's: its presentation times where it is variable-rate and has them, else its
    // rate. The stream must outlive the timeline.
    explicit FrameTimeline(const media::VideoStream& stream);
    // `frames` frames at `rate` frames a second.
    FrameTimeline(uint32_t frames, media::Fraction rate);
    // Frames presented at ticks[k] x tickNum / tickDen seconds (ascending, one a frame), at the
    // average rate `rate`. The ticks must outlive the timeline.
    FrameTimeline(std::span<const int64_t> ticks, int tickNum, int tickDen, media::Fraction rate = {});

    uint32_t Frames() const { return m_frames; }
    // Whether times can be turned into frames at all (a rate, or presentation times).
    bool Timed() const;
    // The first frame that starts at or after `t` (Frames() or more when none does).
    uint64_t FirstFrom(const TimeValue& t) const;
    // The last frame that starts at or before `t`: the frame on show at `t` (for a constant-rate
    // stream possibly Frames() or more, past its end).
    uint64_t LastUpTo(const TimeValue& t) const;
    // The frame on show at `t`; nothing when `t` is at or past the end of the stream, where the
    // last frame ends. A constant-rate stream ends Frames() frames from its start; a
    // variable-rate stream's last frame is taken to last as long as the one before it (a frame
    // of its average rate, `rate`, where it has one frame only).
    std::optional<uint32_t> OnShowAt(const TimeValue& t) const;

private:
    bool ByTicks() const { return !m_ticks.empty() && m_tickNum > 0 && m_tickDen > 0; }

    uint32_t m_frames = 0;
    media::Fraction m_rate;
    std::span<const int64_t> m_ticks;
    int m_tickNum = 0, m_tickDen = 1;
};
