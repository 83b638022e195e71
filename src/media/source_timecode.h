// A timecode as a source itself states it: a tape's DV subcode, the timecode track of an
// MP4/QuickTime or MXF file, MPEG-2's GOP headers. Plain data; no container's fields.
#pragma once

#include <cstdint>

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

}  // namespace media
