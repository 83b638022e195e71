#include "media/colour/yuv_layout.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cstring>

namespace media::colour {

namespace {

bool IsJpegFormat(AVPixelFormat f)
{
    return f == AV_PIX_FMT_YUVJ420P || f == AV_PIX_FMT_YUVJ422P || f == AV_PIX_FMT_YUVJ444P ||
           f == AV_PIX_FMT_YUVJ440P || f == AV_PIX_FMT_YUVJ411P;
}

constexpr bool kHostBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

}  // namespace

std::optional<YuvLayout> DescribeYuv(AVPixelFormat format)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!d || d->nb_components < 3 ||
        (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL |
                     AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BAYER)) ||
        format == AV_PIX_FMT_XYZ12LE || format == AV_PIX_FMT_XYZ12BE)
        return std::nullopt;
    YuvLayout l;
    l.depth = d->comp[0].depth;
    l.bytes = d->comp[0].depth + d->comp[0].shift <= 8 ? 1 : 2;
    l.bigEndian = (d->flags & AV_PIX_FMT_FLAG_BE) && l.bytes == 2;
    l.log2ChromaW = d->log2_chroma_w;
    l.log2ChromaH = d->log2_chroma_h;
    l.fullRange = IsJpegFormat(format);
    l.packed411 = format == AV_PIX_FMT_UYYVYY411;
    if (l.depth < 8 || l.log2ChromaW > 2 || l.log2ChromaH > 2)
        return std::nullopt;
    bool ownPlanes = (d->flags & AV_PIX_FMT_FLAG_PLANAR) != 0;
    for (int c = 0; c < 3; ++c) {
        const AVComponentDescriptor& s = d->comp[c];
        // Every sample a whole byte or word of its own (rules out formats that pack several
        // samples into one word, such as 10-bit samples three to 32 bits).
        if (s.depth != l.depth || s.depth + s.shift > 8 * l.bytes || s.step % l.bytes || s.offset % l.bytes)
            return std::nullopt;
        l.comp[c] = {s.plane, s.offset, s.step, s.shift};
        ownPlanes = ownPlanes && s.offset == 0 && s.shift == 0 && s.step == l.bytes;
        for (int o = 0; o < c; ++o)
            ownPlanes = ownPlanes && d->comp[o].plane != s.plane;
    }
    l.planar = ownPlanes && !l.packed411 && (l.bytes == 1 || l.bigEndian == kHostBigEndian);
    return l;
}

void ReadSamples(const AVFrame& frame, const YuvLayout& layout, int c, int row, int count, void* dst)
{
    const YuvLayout::Component& k = layout.comp[c];
    const uint8_t* src = frame.data[k.plane] + static_cast<ptrdiff_t>(frame.linesize[k.plane]) * row + k.offset;
    if (layout.bytes == 1) {
        uint8_t* out = static_cast<uint8_t*>(dst);
        if (layout.packed411 && c == 0) {
            // Groups of six bytes U Y0 Y1 V Y2 Y3 (the offset points at Y0).
            static constexpr int kAt[4] = {0, 1, 3, 4};
            for (int x = 0; x < count; ++x)
                out[x] = src[(x >> 2) * 6 + kAt[x & 3]];
        } else if (k.step == 1) {
            std::memcpy(out, src, static_cast<size_t>(count));
        } else {
            // (8-bit samples have no shift: DescribeYuv takes none with fewer bits.)
            for (int x = 0; x < count; ++x)
                out[x] = src[static_cast<ptrdiff_t>(x) * k.step];
        }
        return;
    }
    uint16_t* out = static_cast<uint16_t*>(dst);
    const unsigned mask = (1u << layout.depth) - 1;
    const bool big = layout.bigEndian;
    for (int x = 0; x < count; ++x) {
        const uint8_t* p = src + static_cast<ptrdiff_t>(x) * k.step;
        const unsigned word = big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
        out[x] = static_cast<uint16_t>(word >> k.shift & mask);
    }
}

}  // namespace media::colour
