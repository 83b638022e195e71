// When the pictures of a stream are presented, and what that makes of its rate and of the
// frames' timecodes. Plain arithmetic on presentation times in the stream's time base.
//
// A stream is constant-rate when every picture's duration (the step to the next presentation
// time in display order) equals the nominal frame duration within one tick of the time base;
// its rate is then the nominal one (30000/1001, say). Otherwise (a phone's recording, whose
// steps jitter) it is variable-rate: its frames are named by when they are presented.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include "media/lavf/frame_clock.h"

#include <cstdint>
#include <vector>

namespace media::lavf {

// A stream whose times tell no rate (none are known, or every picture is presented at one
// time) is taken as constant at the nominal rate, or at 0/1 without one: the programs then
// refuse to name its frames, as they refuse an AVI stream of rate 0. A variable-rate stream
// thus always has a positive duration and average rate.
struct StreamTiming {
    bool constant = true;
    // The rate: the nominal one of a constant-rate stream; the average of a variable-rate one
    // (frames over duration). 0/1 when there is none.
    AVRational rate{0, 1};
    // From the first picture's presentation to the end of the last one's, in time-base ticks.
    int64_t duration = 0;
};

// `times`: the presentation times of the presented pictures, ascending; `nominalRate`: the
// rate the container states (0/0 or invalid when none; the most common step is taken then);
// `lastDuration`: the container's duration of the last picture (0 when it gives none).
StreamTiming ClassifyTiming(const std::vector<int64_t>& times, AVRational timeBase, AVRational nominalRate,
                            int64_t lastDuration);

// The rate of a stream whose container states none and whose times are rounded to a coarse
// clock (ASF's milliseconds, on which 30000/1001 frames a second step by 33 and 34 ticks): of
// the common video rates, one at which every time of `times` (ascending) is the first one plus a
// whole number of frames, within one tick; where several fit (a short stream), the one nearest
// the average step. 0/0 when none fits: the steps themselves then tell (ClassifyTiming).
AVRational CommonRateOfTimes(const std::vector<int64_t>& times, AVRational timeBase);

// The clocks of every picture of `times` (ascending).
std::vector<FrameClock> VariableRateClocks(const std::vector<int64_t>& times, AVRational timeBase);

}  // namespace media::lavf
