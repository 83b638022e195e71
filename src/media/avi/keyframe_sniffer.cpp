#include "media/avi/keyframe_sniffer.h"

#include "media/ffmpeg/start_codes.h"

namespace media::avi {

bool EveryChunkIsKeyframe(AVCodecID codec) { return EveryPictureStandsAlone(codec); }

size_t KeyframeSniffBytes(AVCodecID codec)
{
    if (EveryChunkIsKeyframe(codec))
        return 1;
    switch (codec) {
    case AV_CODEC_ID_MPEG4: return 256;
    case AV_CODEC_ID_MSMPEG4V2:
    case AV_CODEC_ID_MSMPEG4V3: return 1;
    case AV_CODEC_ID_H264: return 4096;  // parameter sets and SEI may come before the slice
    default: return 0;
    }
}

std::optional<bool> IsKeyframeChunk(AVCodecID codec, const uint8_t* data, size_t size)
{
    if (EveryChunkIsKeyframe(codec))
        return true;
    if (codec == AV_CODEC_ID_MPEG4) {
        // The VOP start code 00 00 01 B6, then vop_coding_type in the top two bits: 0 is I.
        for (size_t at = AfterStartCode(data, size, 0); at < size; at = AfterStartCode(data, size, at))
            if (data[at] == 0xB6 && at + 1 < size)
                return (data[at + 1] & 0xC0) == 0;
        return std::nullopt;
    }
    if (codec == AV_CODEC_ID_MSMPEG4V2 || codec == AV_CODEC_ID_MSMPEG4V3) {
        // The picture header starts with the picture type in two bits: 0 intra, 1 predicted.
        return size >= 1 ? std::optional<bool>((data[0] & 0xC0) == 0) : std::nullopt;
    }
    if (codec == AV_CODEC_ID_H264) {
        return H264FirstSliceIsIdr(data, size);
    }
    return std::nullopt;
}

}  // namespace media::avi
