// Where a still came from, as the text written into it when provenance is asked for: the same
// words from both programs for the same frame, and no date, so that writing a still again
// gives the same file. Plain C++.
#pragma once

#include "stills/still_image.h"

#include <cstdint>
#include <string>

namespace stills {

struct StillOrigin {
    std::string source;          // the source file; only its name is written, not its folder
    uint32_t frame = 0;          // the frame's index in the stream
    int64_t timeNum = 0;         // presentation time from the first frame's:
    uint64_t timeDen = 1;        //   timeNum / timeDen seconds (timeDen > 0)
    std::string timecode;        // "HH,MM,SS,FF", as the still's timecode name has it
    std::string pictureOptions;  // "deinterlaced, square pixels, 16 bits"; empty: as stored
    std::string version;         // the program's version
};

// A time written exactly: "0.4 s" when its decimals end, else the reduced fraction and its
// value rounded to nine decimals, "1001/30000 s (0.033366667 s)".
std::string ProvenanceTime(int64_t num, uint64_t den);

// The description, one fact a line, no newline after the last:
//   Source: clip.mov
//   Frame: 10
//   Time: 0.4 s
//   Timecode: 00,00,00,10
//   Picture: deinterlaced, square pixels, 16 bits
// and the software, "Stillcutter VERSION". Control characters in the texts given (a newline
// in a file name) are written as '?', so every fact keeps its own line.
StillText ProvenanceText(const StillOrigin& origin);

}  // namespace stills
