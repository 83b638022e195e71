/*
 * Finds where each colour component of a decoded frame lies, from libavutil's pixel format
 * descriptor. Read rejects frames with no format or size, and hardware surfaces. It then either
 * points the planes straight into the frame, when ReadsDirectly accepts the format, or has Convert
 * fill a planar copy and points into that. The copy's format comes from CopyFormat. The swscale
 * context and copy frame are rebuilt only when format, width or height change. Describe always
 * takes range and matrix from the original frame, because the conversion keeps both.
 */
#include "media/analysis/component_planes.h"

#include "media/ffmpeg/colour_fields.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <bit>
#include <cstring>

namespace media::analysis {

namespace {

// Palette indices, bit-packed samples, hardware surfaces, Bayer mosaics and floats cannot be
// described as plain words.
constexpr uint64_t kNeverDirect = AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL |
                                  AV_PIX_FMT_FLAG_BAYER | AV_PIX_FMT_FLAG_FLOAT;

// Colour components of a format, its alpha left out.
int ColourComponents(const AVPixFmtDescriptor& d)
{
    // YUVA420P has four components and the alpha flag, giving 3.
    return d.nb_components - ((d.flags & AV_PIX_FMT_FLAG_ALPHA) ? 1 : 0);
}

// A 10-bit sample shifted by 6 (P010) needs 16 bits, so it takes 2 bytes. Depth 8 with shift 0
// takes 1 byte.
int SampleBytes(const AVComponentDescriptor& c) { return c.depth + c.shift > 8 ? 2 : 1; }

bool ForeignByteOrder(const AVPixFmtDescriptor& d)
{
    // Matters only for 2-byte samples, which ReadsDirectly checks.
    return ((d.flags & AV_PIX_FMT_FLAG_BE) != 0) != (std::endian::native == std::endian::big);
}

// Whether component `c` has its word to itself: it fills the word's top bits, or it is the only
// component in its plane.
bool AloneInWord(const AVPixFmtDescriptor& d, int c)
{
    const AVComponentDescriptor& comp = d.comp[c];
    // Reaching the word's top bit: P010 luma, 10 + 6 = 16, or a YUYV byte, 8 + 0 = 8.
    if (comp.depth + comp.shift == 8 * SampleBytes(comp))
        return true;
    // A shifted component that does not reach the top shares its word, like G of RGB565.
    if (comp.shift != 0)
        return false;
    // With shift 0 it is alone only when no other component uses its plane, like GRAY10: 10 bits
    // in a 16-bit word.
    for (int other = 0; other < d.nb_components; ++other)
        if (other != c && d.comp[other].plane == comp.plane)
            return false;
    return true;
}

ComponentKind KindOf(const AVPixFmtDescriptor& d)
{
    // Palette and Bayer formats count as RGB, so they are converted to GBRP.
    if (d.flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BAYER))
        return ComponentKind::Rgb;
    return ColourComponents(d) == 1 ? ComponentKind::Grey : ComponentKind::Yuv;
}

// The planar format a picture of another format is converted into.
AVPixelFormat CopyFormat(const AVPixFmtDescriptor& d)
{
    // The first component's depth picks 8 or 16 bits for every plane of the copy.
    const bool deep = d.comp[0].depth > 8;
    switch (KindOf(d)) {
    case ComponentKind::Rgb:
        return deep ? AV_PIX_FMT_GBRP16 : AV_PIX_FMT_GBRP;
    case ComponentKind::Grey:
        return deep ? AV_PIX_FMT_GRAY16 : AV_PIX_FMT_GRAY8;
    case ComponentKind::Yuv:
        break;
    }
    // Every YUV format, subsampled ones included, becomes 4:4:4, so the copy's chroma planes are
    // full size.
    return deep ? AV_PIX_FMT_YUV444P16 : AV_PIX_FMT_YUV444P;
}

AVColorSpace MatrixOf(const AVFrame& picture)
{
    const AVColorSpace stated = ReadColourFields(picture).matrix;
    switch (stated) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_FCC:
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_SMPTE240M:
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return stated;
    default:
        // Any other stated value, unspecified included, falls back by height: 720 lines give
        // BT.709, 576 give SMPTE 170M.
        return picture.height > 576 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    }
}

// Whether the samples of `picture` run over the full range: RGB always; grey unless the picture
// says video range; YUV when the picture says full range, or its format is a yuvj one.
bool FullRangeOf(const AVFrame& picture)
{
    const auto format = static_cast<AVPixelFormat>(picture.format);
    const AVColorRange range = ReadColourFields(picture).range;
    switch (KindOf(*av_pix_fmt_desc_get(format))) {
    case ComponentKind::Rgb:
        return true;
    case ComponentKind::Grey:
        // Unspecified counts as full range for grey.
        return range != AVCOL_RANGE_MPEG;
    case ComponentKind::Yuv:
        break;
    }
    const char* name = av_get_pix_fmt_name(format);
    // For YUV, unspecified means video range unless the format name starts with "yuvj". A null
    // name is guarded.
    return range == AVCOL_RANGE_JPEG || (name && std::strncmp(name, "yuvj", 4) == 0);
}

// The planes of `picture`, whose format reads directly, with the colour description of
// `described` (the picture itself, or the one it was converted from).
void Describe(const AVFrame& picture, const AVFrame& described, PicturePlanes& planes)
{
    const auto format = static_cast<AVPixelFormat>(picture.format);
    const AVPixFmtDescriptor& d = *av_pix_fmt_desc_get(format);
    planes.kind = KindOf(d);
    planes.count = planes.kind == ComponentKind::Grey ? 1 : 3;
    for (int c = 0; c < planes.count; ++c) {
        const AVComponentDescriptor& comp = d.comp[c];
        const bool chroma = planes.kind == ComponentKind::Yuv && c > 0;
        ComponentPlane& p = planes.comp[c];
        // The offset picks a component inside an interleaved plane, such as Cr at byte 1 of NV12's
        // chroma plane.
        p.data = picture.data[comp.plane] + comp.offset;
        p.stride = picture.linesize[comp.plane];
        // Rounded up: a width of 1919 with log2_chroma_w 1 gives 960 chroma samples.
        p.width = chroma ? AV_CEIL_RSHIFT(picture.width, d.log2_chroma_w) : picture.width;
        p.height = chroma ? AV_CEIL_RSHIFT(picture.height, d.log2_chroma_h) : picture.height;
        p.step = comp.step;
        p.bytes = SampleBytes(comp);
        p.shift = comp.shift;
        p.depth = comp.depth;
    }
    planes.fullRange = FullRangeOf(described);
    planes.matrix = MatrixOf(described);
}

}  // namespace

struct PlaneReader::Conversion {
    std::unique_ptr<SwsContext, Deleter<SwsContext, sws_freeContext>> sws;
    int format = AV_PIX_FMT_NONE;
    int width = 0;
    int height = 0;
    FramePtr copy;
};

PlaneReader::PlaneReader() : m_conversion(std::make_unique<Conversion>()) {}
PlaneReader::~PlaneReader() = default;

bool PlaneReader::ReadsDirectly(AVPixelFormat format)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    // A null descriptor is an unknown format.
    if (!d || (d->flags & kNeverDirect))
        return false;
    // Its luma samples are not evenly spaced (U Y Y V Y Y); XYZ is no colour space of ours.
    if (format == AV_PIX_FMT_UYYVYY411 || format == AV_PIX_FMT_XYZ12LE || format == AV_PIX_FMT_XYZ12BE)
        return false;
    const int n = ColourComponents(*d);
    if (n != 1 && n != 3)
        return false;
    for (int c = 0; c < n; ++c) {
        const AVComponentDescriptor& comp = d->comp[c];
        // A depth outside 1 to 16 does not fit the word, and a step smaller than the word would
        // make samples overlap.
        if (comp.depth < 1 || comp.depth > 16 || comp.step < SampleBytes(comp))
            return false;
        if (SampleBytes(comp) == 2 && ForeignByteOrder(*d))
            return false;
        if (!AloneInWord(*d, c))
            return false;
    }
    return true;
}

bool PlaneReader::Read(const AVFrame& picture, PicturePlanes& planes, std::string& error)
{
    const auto format = static_cast<AVPixelFormat>(picture.format);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    // Checked before Convert, which dereferences the descriptor without a check.
    if (!d || picture.width <= 0 || picture.height <= 0) {
        error = "the picture has no format or size to analyse";
        return false;
    }
    if (d->flags & AV_PIX_FMT_FLAG_HWACCEL) {
        error = std::string("pictures on a hardware surface (") + d->name + ") cannot be analysed";
        return false;
    }
    if (ReadsDirectly(format)) {
        Describe(picture, picture, planes);
        return true;
    }
    if (!Convert(picture, error))
        return false;
    // The planes point into the copy, which the next Read overwrites.
    Describe(*m_conversion->copy, picture, planes);
    return true;
}

bool PlaneReader::Convert(const AVFrame& picture, std::string& error)
{
    Conversion& c = *m_conversion;
    const auto format = static_cast<AVPixelFormat>(picture.format);
    const AVPixelFormat to = CopyFormat(*av_pix_fmt_desc_get(format));
    // A failed earlier build left sws empty, so it is retried here.
    if (!c.sws || c.format != picture.format || c.width != picture.width || c.height != picture.height) {
        c.sws.reset(sws_getContext(picture.width, picture.height, format, picture.width, picture.height, to,
                                   SWS_POINT, nullptr, nullptr, nullptr));
        c.format = picture.format;
        c.width = picture.width;
        c.height = picture.height;
        c.copy.reset(av_frame_alloc());
        if (c.copy) {
            c.copy->format = to;
            c.copy->width = picture.width;
            c.copy->height = picture.height;
        }
        // Resetting sws makes the next call rebuild, even for the same format and size.
        if (!c.sws || !c.copy || av_frame_get_buffer(c.copy.get(), 0) < 0) {
            c.sws.reset();
            error = std::string("pictures of pixel format ") + av_get_pix_fmt_name(format) +
                    " cannot be analysed (no conversion to " + av_get_pix_fmt_name(to) + ")";
            return false;
        }
    }
    // The copy keeps the levels: its range and matrix are the picture's, which Describe reads.
    const int full = FullRangeOf(picture) ? 1 : 0;
    const int* coefficients = sws_getCoefficients(MatrixOf(picture));
    // Same coefficients and range on both sides keep the levels unchanged. Brightness is 0, and
    // contrast and saturation are 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(c.sws.get(), coefficients, full, coefficients, full, 0, 1 << 16, 1 << 16);
    // Success returns exactly the rows written, so any other count is an error.
    if (sws_scale(c.sws.get(), picture.data, picture.linesize, 0, picture.height, c.copy->data,
                  c.copy->linesize) != picture.height) {
        error = DescribeError(std::string("converting a picture of pixel format ") + av_get_pix_fmt_name(format) +
                                  " for the analysis",
                              AVERROR(EINVAL));
        return false;
    }
    return true;
}

}  // namespace media::analysis
