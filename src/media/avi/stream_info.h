// What an AVI file says of its video stream, as the programs show it.
#pragma once

#include <cstdint>

namespace media::avi {

// Where a stream's length in frames comes from.
enum class FrameCountSource {
    Header,  // the stream header (or the OpenDML header's total), confirmed by the index
    Index,   // the index, where the header says 0 or more than the index lists; the file
             // holds exactly what the index lists
    Movi,    // the chunks the file holds, counted in its movi lists: there is no index, or
             // header and index say more than the file holds
};

// The stream's header fields as the AVI file gives them.
struct AviStreamInfo {
    uint32_t dwRate = 0;   // rate / scale = frames per second
    uint32_t dwScale = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // the frame rectangle
    uint32_t dwLength = 0;  // length in frames: what the file holds when the header says otherwise
    FrameCountSource lengthSource = FrameCountSource::Header;
};

}  // namespace media::avi
