#include "media/picture/same_picture.h"

#include <cstdint>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace media::picture {

bool SameShape(const AVFrame& a, const AVFrame& b)
{
    return a.format == b.format && a.width == b.width && a.height == b.height;
}

bool SamePicture(const AVFrame& a, const AVFrame& b)
{
    if (!SameShape(a, b))
        return false;
    const auto format = static_cast<AVPixelFormat>(a.format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (!desc)
        return false;
    const int planes = av_pix_fmt_count_planes(format);
    for (int p = 0; p < planes; ++p) {
        const int bytes = av_image_get_linesize(format, a.width, p);
        const bool chroma = p == 1 || p == 2;
        const int rows = chroma ? AV_CEIL_RSHIFT(a.height, desc->log2_chroma_h) : a.height;
        if (bytes < 0 || !a.data[p] || !b.data[p])
            return false;
        for (int y = 0; y < rows; ++y) {
            const uint8_t* ra = a.data[p] + static_cast<std::ptrdiff_t>(y) * a.linesize[p];
            const uint8_t* rb = b.data[p] + static_cast<std::ptrdiff_t>(y) * b.linesize[p];
            if (ra != rb && std::memcmp(ra, rb, static_cast<size_t>(bytes)) != 0)
                return false;
        }
    }
    // A palette belongs to the picture (its plane is not counted above).
    if (desc->flags & AV_PIX_FMT_FLAG_PAL)
        return a.data[1] && b.data[1] &&
               (a.data[1] == b.data[1] || std::memcmp(a.data[1], b.data[1], AVPALETTE_SIZE) == 0);
    return true;
}

}  // namespace media::picture
