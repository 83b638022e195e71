#include "media/picture/planar_twin.h"

namespace media::picture {

AVPixelFormat PlanarTwin(AVPixelFormat format)
{
    switch (format) {
    case AV_PIX_FMT_YUYV422:
    case AV_PIX_FMT_UYVY422:
    case AV_PIX_FMT_YVYU422: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_NV12:
    case AV_PIX_FMT_NV21: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_NV24:
    case AV_PIX_FMT_NV42: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_RGB24:
    case AV_PIX_FMT_BGR24:
    case AV_PIX_FMT_RGB0:
    case AV_PIX_FMT_BGR0:
    case AV_PIX_FMT_0RGB:
    case AV_PIX_FMT_0BGR:
    case AV_PIX_FMT_RGBA:
    case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_ARGB:
    case AV_PIX_FMT_ABGR: return AV_PIX_FMT_GBRP;
    case AV_PIX_FMT_RGB48LE:
    case AV_PIX_FMT_BGR48LE: return AV_PIX_FMT_GBRP16LE;
    case AV_PIX_FMT_RGBA64LE:
    case AV_PIX_FMT_BGRA64LE: return AV_PIX_FMT_GBRAP16LE;
    default: return AV_PIX_FMT_NONE;
    }
}

}  // namespace media::picture
