// Where a frame of a variable-rate stream sits in time, as its still's name says it.
#pragma once

#include <cstdint>

namespace media::lavf {

// The whole second of the frame's presentation time, counted from the first frame's, and how
// many frames of that second come before it.
struct FrameClock {
    uint64_t second = 0;
    uint32_t withinSecond = 0;

    bool operator==(const FrameClock&) const = default;
};

}  // namespace media::lavf
