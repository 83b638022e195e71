// The keyframe sniffer on single chunks: the first byte picks the codec, the rest is the
// chunk's first bytes, as many as the sniffer asks for at most.
#include "fuzz_targets.h"
#include "fuzz_codecs.h"
#include "media/avi/keyframe_sniffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

int FuzzKeyframeSniffer(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const AVCodecID codec = PickCodec(kSnifferCodecs, data[0]);
    const size_t want = media::avi::KeyframeSniffBytes(codec);
    media::avi::EveryChunkIsKeyframe(codec);
    if (want == 0)
        return 0;
    // A copy of exactly the bytes handed over, so that a read past them is caught.
    const size_t n = size - 1 < want ? size - 1 : want;
    const std::vector<uint8_t> chunk(data + 1, data + 1 + n);
    media::avi::IsKeyframeChunk(codec, chunk.data(), chunk.size());
    return 0;
}
