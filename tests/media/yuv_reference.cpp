/*
 * Builds the reference R, G, B for a decoded YUV picture. It first reads each component into a
 * plane of doubles through FFmpeg's generic line reader. Then, for every luma sample, it
 * interpolates Cb and Cr at that sample's sited position, undoes the range scaling and applies the
 * matrix. Each result is stored clamped as a fraction, as a level and as a rounded byte. The raw
 * variant points a frame's planes into one picture of a byte string and runs the same conversion.
 */
#include "yuv_reference.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>

namespace avitest {

namespace {

struct Plane {
    int width = 0, height = 0;
    std::vector<double> v;
    double At(int x, int y) const
    {
        // Clamping repeats the edge samples beyond the plane, which Linear relies on for positions
        // before the first sample or past the last.
        return v[static_cast<size_t>(std::clamp(y, 0, height - 1)) * width + std::clamp(x, 0, width - 1)];
    }
    // Linear interpolation at (x, y) in this plane's sample coordinates.
    double Linear(double x, double y) const
    {
        // Floor, not truncation, keeps negative positions right. Centred 4:2:0 luma 0 sits at
        // -0.25, so x0 is -1 (clamped to 0) with ax 0.75, which gives sample 0 itself.
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const double ax = x - x0, ay = y - y0;
        const double top = (1 - ax) * At(x0, y0) + ax * At(x0 + 1, y0);
        const double bottom = (1 - ax) * At(x0, y0 + 1) + ax * At(x0 + 1, y0 + 1);
        return (1 - ay) * top + ay * bottom;
    }
};

Plane Read(const AVFrame& f, const AVPixFmtDescriptor* d, int c, int width, int height)
{
    Plane p;
    p.width = width;
    p.height = height;
    std::vector<uint16_t> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        // The destination elements are 16-bit, so samples of any depth up to 16 bits fit. Packed
        // and semi-planar layouts are read alike, by component index c.
        av_read_image_line2(row.data(), const_cast<const uint8_t**>(f.data), f.linesize, d, 0, y, c, width, 0, 2);
        p.v.insert(p.v.end(), row.begin(), row.end());
    }
    return p;
}

}  // namespace

ExactRgb ExactConversion(const AVFrame& f)
{
    ExactRgb out;
    const auto format = static_cast<AVPixelFormat>(f.format);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!d || d->nb_components < 3 || (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL))) {
        out.what = "not a YUV picture";
        return out;
    }
    const int w = f.width, h = f.height;
    const int sx = 1 << d->log2_chroma_w, sy = 1 << d->log2_chroma_h;
    // Rounds the chroma size up by negating around the arithmetic shift: a width of 201 at log2 1
    // gives -((-201) >> 1) = 101.
    const int cw = -((-w) >> d->log2_chroma_w), ch = -((-h) >> d->log2_chroma_h);
    const Plane Y = Read(f, d, 0, w, h), U = Read(f, d, 1, cw, ch), V = Read(f, d, 2, cw, ch);

    // Full range is taken either from the frame's stated range or from a format name beginning
    // with yuvj.
    const bool full = f.color_range == AVCOL_RANGE_JPEG || std::string(d->name).rfind("yuvj", 0) == 0;
    double kr = 0.299, kb = 0.114;
    std::string matrix = "BT.601";
    if (f.colorspace == AVCOL_SPC_BT709) {
        kr = 0.2126, kb = 0.0722, matrix = "BT.709";
    } else if (f.colorspace == AVCOL_SPC_BT2020_NCL) {
        kr = 0.2627, kb = 0.0593, matrix = "BT.2020";
    }
    const double kg = 1 - kr - kb;
    AVChromaLocation loc = f.chroma_location;
    if (loc == AVCHROMA_LOC_UNSPECIFIED)
        loc = full ? AVCHROMA_LOC_CENTER : AVCHROMA_LOC_LEFT;
    // Where chroma sample 0 sits, in luma samples from the first luma sample.
    const bool leftSited = loc == AVCHROMA_LOC_LEFT || loc == AVCHROMA_LOC_TOPLEFT || loc == AVCHROMA_LOC_BOTTOMLEFT;
    // Centred siting puts chroma sample 0 halfway across its group: 0.5 luma samples for a
    // subsampling of 2, 1.5 for 4.
    const double offX = leftSited ? 0 : (sx - 1) / 2.0;
    const double offY = loc == AVCHROMA_LOC_TOPLEFT || loc == AVCHROMA_LOC_TOP ? 0
                        : loc == AVCHROMA_LOC_BOTTOMLEFT || loc == AVCHROMA_LOC_BOTTOM ? sy - 1
                                                                                      : (sy - 1) / 2.0;
    out.what = matrix + (full ? " full" : " limited") + " range, chroma " + av_chroma_location_name(loc) + ", " +
               d->name;

    // The luma depth scales the 8-bit offsets and spans. At depth 10, scale is 4, so limited luma
    // runs from 64 over 876 levels.
    const int depth = d->comp[0].depth;
    const double scale = std::ldexp(1.0, depth - 8);
    const double max = std::ldexp(1.0, depth) - 1;
    out.width = static_cast<uint32_t>(w);
    out.height = static_cast<uint32_t>(h);
    out.rgb.reserve(static_cast<size_t>(w) * h * 3);
    out.levels.reserve(out.rgb.capacity());
    out.unit.reserve(out.rgb.capacity());
    // All three outputs are pushed together, so index k of each vector is the same pixel and
    // channel.
    const auto put = [&](double v) {
        out.unit.push_back(std::clamp(v, 0.0, 1.0));
        out.levels.push_back(std::clamp(v * 255, 0.0, 255.0));
        out.rgb.push_back(static_cast<uint8_t>(std::lround(out.levels.back())));
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double cb = U.Linear((x - offX) / sx, (y - offY) / sy);
            const double cr = V.Linear((x - offX) / sx, (y - offY) / sy);
            const double yy = full ? Y.At(x, y) / max : (Y.At(x, y) - 16 * scale) / (219 * scale);
            const double pb = full ? (cb - std::ldexp(1.0, depth - 1)) / max : (cb - 128 * scale) / (224 * scale);
            const double pr = full ? (cr - std::ldexp(1.0, depth - 1)) / max : (cr - 128 * scale) / (224 * scale);
            const double r = yy + 2 * (1 - kr) * pr;
            const double b = yy + 2 * (1 - kb) * pb;
            // G follows from Y = kr R + kg G + kb B, solved with the R and B just found.
            const double g = (yy - kr * r - kb * b) / kg;
            put(r);
            put(g);
            put(b);
        }
    }
    return out;
}

ExactRgb ExactConversionOfRaw(const std::string& raw, AVPixelFormat format, uint32_t width, uint32_t height,
                              uint32_t index)
{
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const int size = av_image_get_buffer_size(format, w, h, 1);
    // The string must hold index + 1 whole pictures, or an empty result comes back.
    if (size <= 0 || raw.size() < static_cast<size_t>(size) * (index + 1))
        return {};
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return {};
    frame->format = format;
    frame->width = w;
    frame->height = h;
    av_image_fill_arrays(frame->data, frame->linesize,
                         reinterpret_cast<const uint8_t*>(raw.data()) + static_cast<size_t>(size) * index, format, w, h, 1);
    ExactRgb exact = ExactConversion(*frame);
    av_frame_free(&frame);
    return exact;
}

bool IsNearestLevel(double exact, uint8_t got, double tie)
{
    // Accepts every level whose rounding window reaches exact. For 100.5 with tie 0.01 both 100
    // and 101 pass, while for 100.3 only 100 does.
    return got >= std::floor(exact + 0.5 - tie) && got <= std::floor(exact + 0.5 + tie);
}

bool IsRgbPicture(const AVFrame& picture)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
    return d && (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
}

}  // namespace avitest
