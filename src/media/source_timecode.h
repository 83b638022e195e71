// A timecode as a source itself states it: a tape's DV subcode, the timecode track of an
// MP4/QuickTime or MXF file, MPEG-2's GOP headers. Plain data; no container's fields.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace media {

// Hours, minutes, seconds and frames, and whether the count is drop-frame (at 30000/1001 frames
// a second: frame numbers 0 and 1, 0 to 3 at 60000/1001, are skipped at the start of every minute
// but every tenth, so that the timecode keeps to the clock).
struct SourceTimecode {
    uint32_t hours = 0;
    uint32_t minutes = 0;
    uint32_t seconds = 0;
    uint32_t frames = 0;
    bool dropFrame = false;

    bool operator==(const SourceTimecode&) const = default;
};

// Frame numbers a drop-frame count skips at the start of each minute but every tenth: 2 at 30
// frames a second, 4 at 60.
inline uint32_t TimecodeDropped(uint32_t fps) { return fps / 15; }

// The frames from 00:00:00:00 to `t` at `fps` frames a second (the rate the timecode counts:
// 25, 30 for 30000/1001), drop-frame numbers skipped where `t` is drop-frame.
inline uint64_t TimecodeFrames(const SourceTimecode& t, uint32_t fps)
{
    const uint64_t minutes = uint64_t{t.hours} * 60 + t.minutes;
    uint64_t frames = (minutes * 60 + t.seconds) * fps + t.frames;
    if (t.dropFrame)
        frames -= uint64_t{TimecodeDropped(fps)} * (minutes - minutes / 10);
    return frames;
}

// The timecode `frames` frames after 00:00:00:00, wrapping at 24 hours.
inline SourceTimecode TimecodeAfter(uint64_t frames, uint32_t fps, bool dropFrame)
{
    SourceTimecode t;
    t.dropFrame = dropFrame;
    if (fps == 0)
        return t;
    if (dropFrame) {
        // Puts the skipped numbers back, then counts as a plain timecode.
        const uint64_t drop = TimecodeDropped(fps);
        const uint64_t perTenMinutes = uint64_t{fps} * 600 - drop * 9;
        const uint64_t perMinute = uint64_t{fps} * 60 - drop;
        const uint64_t tens = frames / perTenMinutes;
        const uint64_t rest = frames % perTenMinutes;
        frames += drop * 9 * tens;
        if (rest > drop)
            frames += drop * ((rest - drop) / perMinute);
    }
    t.frames = static_cast<uint32_t>(frames % fps);
    const uint64_t seconds = frames / fps;
    t.seconds = static_cast<uint32_t>(seconds % 60);
    t.minutes = static_cast<uint32_t>(seconds / 60 % 60);
    t.hours = static_cast<uint32_t>(seconds / 3600 % 24);
    return t;
}

// `t` and `n` frames more.
inline SourceTimecode AddFrames(const SourceTimecode& t, uint64_t n, uint32_t fps)
{
    return TimecodeAfter(TimecodeFrames(t, fps) + n, fps, t.dropFrame);
}

// A still's name of `t`: "HH,MM,SS,FF", ';' before the frames where it is drop-frame (as
// broadcast writes it, with ':' for ',').
inline std::string TimecodeName(const SourceTimecode& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02u,%02u,%02u%c%02u", t.hours % 100, t.minutes % 100, t.seconds % 100,
                  t.dropFrame ? ';' : ',', t.frames % 1000);
    return text;
}

}  // namespace media
