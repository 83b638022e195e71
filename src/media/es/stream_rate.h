// The frame rate of a stream whose container states none but PES time stamps (MPEG transport
// and program streams): the pictures counted against the time their stamps span, over the
// longest stretch without a jump of the clock, taken as the codec's own rate where that agrees
// and else as the nearest common rate (a film coded with 3:2 pulldown flags states 30000/1001
// in its headers and shows 24000/1001 pictures a second).
#pragma once

#include "media/es/picture_index.h"
#include "media/video_facts.h"

extern "C" {
#include <libavutil/rational.h>
}

#include <vector>

namespace media::es {

// The rate of `pictures` (in file order, some with time stamps of 90 kHz); `stated` is the
// codec's rate (0/1 or 0/0 when it states none). An invalid Fraction when neither tells.
Fraction StreamRate(const std::vector<IndexedPicture>& pictures, AVRational stated);

}  // namespace media::es
