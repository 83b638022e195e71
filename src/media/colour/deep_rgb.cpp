#include "media/colour/deep_rgb.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>

namespace media::colour {

bool DeepRgb::Takes(AVPixelFormat format)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!d || (d->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BAYER | AV_PIX_FMT_FLAG_FLOAT |
                           AV_PIX_FMT_FLAG_HWACCEL)))
        return false;
    const bool rgb = d->flags & AV_PIX_FMT_FLAG_RGB;
    // Grey is one component, or two with alpha; three or more that are not RGB are YUV.
    const int colours = rgb ? 3 : 1;
    if ((rgb && d->nb_components < 3) || (!rgb && d->nb_components > 2))
        return false;
    const int depth = d->comp[0].depth;
    for (int c = 1; c < colours; ++c)
        if (d->comp[c].depth != depth)
            return false;
    return depth > 8 && depth <= 16;
}

void DeepRgb::Convert(const AVFrame& frame, pixels::FrameImage& out)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    const uint32_t max = (1u << d->comp[0].depth) - 1;
    const bool grey = !(d->flags & AV_PIX_FMT_FLAG_RGB);
    const uint32_t rows = std::min(out.Height(), static_cast<uint32_t>(frame.height));
    const uint32_t columns = std::min(out.Width(), static_cast<uint32_t>(frame.width));
    if (rows < out.Height() || columns < out.Width())
        out.Clear();
    m_row.resize(columns);
    for (uint32_t y = 0; y < rows; ++y) {
        auto* dst = reinterpret_cast<uint16_t*>(out.Row(y));
        // The descriptor lists an RGB format's components as R, G, B, whatever their planes.
        for (int c = 0; c < (grey ? 1 : 3); ++c) {
            av_read_image_line2(m_row.data(), const_cast<const uint8_t**>(frame.data), frame.linesize, d, 0,
                                static_cast<int>(y), c, static_cast<int>(columns), 0, 2);
            for (uint32_t x = 0; x < columns; ++x) {
                const auto v = static_cast<uint16_t>((m_row[x] * 65535u + max / 2) / max);
                if (grey)
                    dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = v;
                else
                    dst[3 * x + c] = v;
            }
        }
    }
}

}  // namespace media::colour
