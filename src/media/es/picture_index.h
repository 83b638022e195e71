// The table of pictures of a video stream that its container does not index (MPEG transport
// and program streams), made by one pass over the file: where each picture's bytes lie in the
// stream and in which of the container's units it begins, which pictures are keyframes, and
// the time stamps the PES headers give. No picture is decoded.
//
// The table starts at the stream's first keyframe: pictures before it (a capture that begins
// inside a GOP) cannot be decoded and are left out, as a straight decode from the start leaves
// them out.
#pragma once

#include "media/es/payload_walker.h"
#include "media/es/pes_header.h"
#include "media/es/picture_finder.h"
#include "media/opened_video.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace media::es {

struct IndexedPicture {
    int64_t es = 0;   // its bytes: es ... end - 1 of the stream
    int64_t end = 0;
    UnitPlace unit;   // the unit that holds its first byte
    int64_t pts = kNoTime;  // from the PES header whose payload it is the first picture of
    int64_t dts = kNoTime;
    bool key = false;
    int32_t gopTimeCode = -1;  // MPEG-2's GOP time code before it (25 bits as stored), -1: none
};

struct PictureIndex {
    AVCodecID codec = AV_CODEC_ID_NONE;
    std::vector<IndexedPicture> pictures;
    std::vector<uint8_t> extradata;  // the parameter sets seen first (picture_finder.h)
    int64_t leftOut = 0;             // pictures left out: before the first keyframe, and...
    int64_t leadingLeftOut = 0;      // ...of the first GOP, shown before its keyframe (undecodable)
    bool cutShort = false;           // the file ends inside a unit: the last picture may be partial
};

// Walks the stream from the walker's start, telling `control` how far it has come. False with
// `error` set when the pass is cancelled (kOpenCancelled), no keyframe is found, or a read fails
// before any picture; a read that fails later ends the table there.
bool IndexPictures(PayloadWalker& walker, AVCodecID codec, const OpenControl& control, PictureIndex& index,
                   std::string& error);

}  // namespace media::es
