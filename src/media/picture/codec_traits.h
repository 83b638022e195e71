// What a codec's pictures say of themselves, as the picture stages and `info` need to know it.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace media::picture {

// Codecs whose pictures say whether they are interlaced: a picture of theirs that does not say
// so is progressive. The others' pictures never say (raw video, HuffYUV, FFV1, UtVideo).
bool CodecFlagsInterlacing(AVCodecID id);

}  // namespace media::picture
