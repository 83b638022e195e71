// What an AVI file says of its video stream, as the programs show it.
#pragma once

#include <cstdint>
#include <string>

namespace media::avi {

// Where a stream's length in frames comes from.
enum class FrameCountSource {
    Header,  // the stream header (or the OpenDML header's total), confirmed by the index
    Index,   // the index, where the header says 0 or more than the index lists; the file
             // holds exactly what the index lists
    Movi,    // the chunks the file holds, counted in its movi lists: there is no index, or
             // header and index say more than the file holds
    // Files of other kinds (MP4, QuickTime, Matroska):
    SampleTable,  // an MP4's sample tables after the edit list, confirmed by a demuxer pass
    DemuxPass,    // a pass of the demuxer over the file's packets (decoding nothing)
};

// The stream's header fields as the AVI file gives them.
struct AviStreamInfo {
    uint32_t dwRate = 0;   // rate / scale = frames per second
    uint32_t dwScale = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // the frame rectangle
    uint32_t dwLength = 0;  // length in frames: what the file holds when the header says otherwise
    FrameCountSource lengthSource = FrameCountSource::Header;
    // The codec: its four-character code as the stream's format gives it (biCompression; 0 for
    // none, as uncompressed RGB has) and FFmpeg's name of the codec that decodes it.
    uint32_t fourcc = 0;
    std::string codec;
    // The sample aspect ratio the file states (a vprp chunk, or the codec's headers as the
    // demuxer read them); 0:0 when it states none.
    int sarNum = 0, sarDen = 0;
    // Files of other kinds only. A variable-rate stream (its pictures' durations differ by more
    // than a tick) is named by when each frame is presented; dwRate / dwScale is then its average
    // rate. `turns`: clockwise quarter turns that stand its pictures upright (the display
    // matrix of a phone's recording), which the stills take.
    bool variableRate = false;
    int turns = 0;
};

}  // namespace media::avi
