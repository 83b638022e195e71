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
    bool sarFromContainer = false;  // the vprp chunk's, not the codec headers'
};

}  // namespace media::avi
