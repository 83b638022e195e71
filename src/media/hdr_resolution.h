// What the HDR option makes of a stream, from what the stream states: whether its pictures are
// tone-mapped to SDR, from which peak, and lines for the user about it. The pictures' own marks
// decide at conversion whether a picture is PQ or HLG; this decides for the stream as a whole
// what is said and what peak the roll-off reaches SDR's at.
//
// The peak of a PQ stream: the lower of its MaxCLL and its mastering display's peak where it
// states them (content brighter than its mastering display showed was clipped there), else
// 1000 cd/m², the level most HDR is mastered to. A MaxCLL of 0 means unknown (CTA-861.3); a
// value outside 1 to 10000 cd/m² (PQ's range) is nonsense, ignored with a note. HLG's peak is
// its OOTF's display, 1000 cd/m², whatever is stated.
//
// Streams whose pictures have no standard colour cannot be tone-mapped: Dolby Vision without a
// compatible base layer (profile 5, IPTPQc2) comes out green and purple through a YUV matrix;
// SDR is refused for it, and as-stored suggested.
#pragma once

#include "media/hdr_facts.h"
#include "media/picture_options.h"
#include "media/video_facts.h"

#include <string>
#include <vector>

namespace media {

struct HdrResolution {
    bool toSdr = false;    // PQ and HLG pictures are tone-mapped to SDR
    double peak = 1000.0;  // cd/m², for PQ
    std::vector<std::string> notes;
};

// False, with `error` set, when `mode` cannot be served for a stream of `colour` and `hdr`.
bool ResolveHdr(HdrMode mode, const ColourFacts& colour, const HdrFacts& hdr, HdrResolution& out, std::string& error);

}  // namespace media
