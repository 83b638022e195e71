// Whether a chunk of compressed video starts a picture that decodes on its own, told from its
// first bytes, for the codecs where that is plain: intra-only codecs (every chunk), MPEG-4
// Part 2 (the coding type of its first VOP, as libavformat's AVI demuxer itself reads it),
// MS-MPEG4 v2 and v3 (the picture type that opens the picture header) and H.264 in Annex B
// form (an IDR slice before any other slice). For files without an index,
// whose keyframes nothing else tells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace media::avi {

// Whether every chunk of `codec` is a keyframe (intra-only codecs): nothing need be read.
bool EveryChunkIsKeyframe(AVCodecID codec);

// How many of a chunk's first bytes IsKeyframeChunk needs for `codec`; 0 when it cannot tell
// keyframes of that codec.
size_t KeyframeSniffBytes(AVCodecID codec);

// Whether the chunk whose first bytes are `data` (`size` of them, at most the chunk's) is a
// keyframe; nothing when its bytes do not say.
std::optional<bool> IsKeyframeChunk(AVCodecID codec, const uint8_t* data, size_t size);

}  // namespace media::avi
