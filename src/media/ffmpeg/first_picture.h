// What a stream's first picture tells of itself that its container may leave out: the colour
// description the codec's own headers state (an HEVC or H.264 stream's VUI, which an MP4 or a
// Matroska file need not repeat, and an AVI file cannot) and the side data of high dynamic range
// the bitstream carries (HEVC's mastering display and content light level SEI, as x265 writes
// them). The container's own statement comes first; the picture fills only what it leaves out.
#pragma once

#include "media/ffmpeg/probe_decoder.h"
#include "media/packet_source.h"
#include "media/video_facts.h"

namespace media {

// Whether `facts` leave out something that a first picture of the codec `codec` may state:
// primaries, transfer, matrix or range left unspecified (a container seldom states the chroma
// location, and none decodes a picture for it alone), or, for a codec whose bitstream can carry
// them (HEVC, H.264, AV1), the mastering display or the content light levels.
bool FirstPictureMayTell(const VideoFacts& facts, AVCodecID codec);

// Takes into `facts` what `picture` states and they leave out: each colour field left
// unspecified (as the number the picture holds), the mastering display and the content light
// levels where they state none.
void TakeFirstPictureFacts(const AVFrame& picture, VideoFacts& facts);

// Decodes the packets `read` hands out until the first picture comes out (at most a few dozen
// packets, then what the decoder holds), and takes what it states into `facts` as above. False
// when no picture came out (or no decoder opened); `facts` are then as they were.
bool TakeFirstPictureFacts(const AVCodecParameters& par, const ReadTaggedPacket& read, VideoFacts& facts);

// ... from the packets of `source` (a read that fails ends them).
bool TakeFirstPictureFacts(PacketSource& source, VideoFacts& facts);

}  // namespace media
