#include "media/picture/codec_traits.h"

namespace media::picture {

bool CodecFlagsInterlacing(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_DVVIDEO:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_VC1:
    case AV_CODEC_ID_WMV3:
    case AV_CODEC_ID_PRORES:
    case AV_CODEC_ID_DNXHD:
    case AV_CODEC_ID_MJPEG:
        return true;
    default:
        return false;
    }
}

}  // namespace media::picture
