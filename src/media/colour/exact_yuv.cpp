#include "media/colour/exact_yuv.h"

#include "media/colour/integer_yuv.h"
#include "media/colour/interleave.h"
#include "media/ffmpeg/colour_fields.h"

#include "media/colour/zimg_support.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

namespace media::colour {

using namespace zimg_support;

namespace {

// zimg's 16-bit values are the machine's words; the Rgb48 layout's samples are little-endian.
static_assert(std::endian::native == std::endian::little, "16-bit stills need a little-endian machine");

// The zimg matrix of a picture's colour space; unspecified (and BT.601's own codes) as BT.601.
// -1 for those that need more than a matrix.
int Matrix(AVColorSpace cs)
{
    switch (cs) {
    case AVCOL_SPC_BT709: return ZIMG_MATRIX_BT709;
    case AVCOL_SPC_FCC: return ZIMG_MATRIX_FCC;
    case AVCOL_SPC_SMPTE240M: return ZIMG_MATRIX_ST240_M;
    case AVCOL_SPC_YCGCO: return ZIMG_MATRIX_YCGCO;
    case AVCOL_SPC_BT2020_NCL: return ZIMG_MATRIX_BT2020_NCL;
    case AVCOL_SPC_RGB:
    case AVCOL_SPC_BT2020_CL:
    case AVCOL_SPC_CHROMA_DERIVED_NCL:
    case AVCOL_SPC_CHROMA_DERIVED_CL:
    case AVCOL_SPC_ICTCP: return -1;
    default: return ZIMG_MATRIX_BT470_BG;
    }
}

int ChromaLocation(AVChromaLocation loc, bool fullRange)
{
    switch (loc) {
    case AVCHROMA_LOC_LEFT: return ZIMG_CHROMA_LEFT;
    case AVCHROMA_LOC_CENTER: return ZIMG_CHROMA_CENTER;
    case AVCHROMA_LOC_TOPLEFT: return ZIMG_CHROMA_TOP_LEFT;
    case AVCHROMA_LOC_TOP: return ZIMG_CHROMA_TOP;
    case AVCHROMA_LOC_BOTTOMLEFT: return ZIMG_CHROMA_BOTTOM_LEFT;
    case AVCHROMA_LOC_BOTTOM: return ZIMG_CHROMA_BOTTOM;
    default:
        // Unstated: JPEG's centred chroma for full-range pictures (MJPEG and its kin), the
        // co-sited left chroma of MPEG-2 and BT.601 for the rest.
        return fullRange ? ZIMG_CHROMA_CENTER : ZIMG_CHROMA_LEFT;
    }
}

std::string FormatName(int format)
{
    const char* n = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
    return n ? n : "format " + std::to_string(format);
}

bool Aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % kAlign == 0; }

// The meaning of pictures of this matrix, range and siting (zimg's codes) for the integer conversion: the two matrices and three
// sitings it takes; nothing for the rest.
std::optional<IntegerYuvMeaning> IntegerMeaning(int matrix, int range, int chroma)
{
    IntegerYuvMeaning m;
    switch (matrix) {
    case ZIMG_MATRIX_BT470_BG: m.kr = 0.299, m.kb = 0.114; break;
    case ZIMG_MATRIX_BT709: m.kr = 0.2126, m.kb = 0.0722; break;
    default: return std::nullopt;
    }
    switch (chroma) {
    case ZIMG_CHROMA_LEFT: m.leftSited = true, m.topSited = false; break;
    case ZIMG_CHROMA_CENTER: m.leftSited = false, m.topSited = false; break;
    case ZIMG_CHROMA_TOP_LEFT: m.leftSited = true, m.topSited = true; break;
    default: return std::nullopt;
    }
    m.fullRange = range == ZIMG_RANGE_FULL;
    return m;
}

}  // namespace

// The graph for pictures of one format, size and meaning, and the buffers it runs on.
struct ExactYuvConverter::Graph {
    GraphPtr graph;
    AlignedBytes tmp;
    // Rows read by the unpack callback: planes Y, Cb, Cr, each a ring of rows.
    AlignedBytes input;
    zimg_image_buffer_const in{};
    // zimg's R, G and B rows, each a ring of rows, for the pack callback.
    AlignedBytes output;
    zimg_image_buffer out{};

    uint8_t* InRow(int plane, unsigned row) const
    {
        const auto& p = in.plane[plane];
        return static_cast<uint8_t*>(const_cast<void*>(p.data)) + static_cast<ptrdiff_t>(row & p.mask) * p.stride;
    }
    const uint8_t* OutRow(int plane, unsigned row) const
    {
        const auto& p = out.plane[plane];
        return static_cast<const uint8_t*>(p.data) + static_cast<ptrdiff_t>(row & p.mask) * p.stride;
    }
};

namespace {

// One picture's conversion, for the callbacks.
struct Pass {
    const AVFrame* frame = nullptr;
    const YuvLayout* layout = nullptr;
    FrameImage* out = nullptr;
    bool bgr = false;                 // pixels B,G,R (the DIB) rather than R,G,B
    bool words = false;               // 16-bit samples
    const HdrToSdr* toSdr = nullptr;  // zimg's rows are floats, made SDR pixels here
    int width = 0, height = 0;        // the picture
    int padWidth = 0;                 // ... rounded up to whole chroma samples
    int rows = 0;                     // rows written into out: min(picture, out)
    int columns = 0;                  // columns written into out
};

}  // namespace

ExactYuvConverter::ExactYuvConverter(const YuvRowKernels* kernels)
    : m_integer(kernels ? *kernels : BestYuvRowKernels()), m_integers(kernels != nullptr)
{}
ExactYuvConverter::~ExactYuvConverter() = default;

bool ExactYuvConverter::Takes(const AVFrame& frame)
{
    return Matrix(ReadColourFields(frame).matrix) >= 0 && DescribeYuv(static_cast<AVPixelFormat>(frame.format)).has_value();
}

bool ExactYuvConverter::Prepare(const Key& key, std::string& error)
{
    if (key == m_key && m_graph)
        return true;
    m_graph.reset();
    m_key = Key{};
    const auto layout = DescribeYuv(static_cast<AVPixelFormat>(key.format));
    if (!layout) {
        error = "no exact conversion for " + FormatName(key.format);
        return false;
    }
    const unsigned sw = static_cast<unsigned>(layout->log2ChromaW), sh = static_cast<unsigned>(layout->log2ChromaH);
    const auto padWidth = static_cast<unsigned>(RoundUp(static_cast<size_t>(key.width), size_t{1} << sw));
    const auto padHeight = static_cast<unsigned>(RoundUp(static_cast<size_t>(key.height), size_t{1} << sh));

    zimg_image_format from;
    zimg_image_format_default(&from, ZIMG_API_VERSION);
    from.width = padWidth;
    from.height = padHeight;
    const bool resample = key.toWidth != key.width;
    if (resample) {
        // Only the picture's own columns are resampled, not the ones repeated to fill the
        // chroma's last sample.
        from.active_region.left = 0;
        from.active_region.top = 0;
        from.active_region.width = key.width;
        from.active_region.height = padHeight;
    }
    from.pixel_type = layout->bytes == 1 ? ZIMG_PIXEL_BYTE : ZIMG_PIXEL_WORD;
    from.subsample_w = sw;
    from.subsample_h = sh;
    from.color_family = ZIMG_COLOR_YUV;
    from.matrix_coefficients = static_cast<zimg_matrix_coefficients_e>(key.matrix);
    from.depth = static_cast<unsigned>(layout->depth);
    from.pixel_range = static_cast<zimg_pixel_range_e>(key.range);
    from.chroma_location = static_cast<zimg_chroma_location_e>(key.chroma);

    zimg_image_format to;
    zimg_image_format_default(&to, ZIMG_API_VERSION);
    const auto toWidth = resample ? static_cast<unsigned>(key.toWidth) : padWidth;
    const size_t toBytes = key.toBits == 32 ? 4 : key.toBits > 8 ? 2 : 1;
    to.width = toWidth;
    to.height = padHeight;
    to.pixel_type = toBytes == 4 ? ZIMG_PIXEL_FLOAT : toBytes == 2 ? ZIMG_PIXEL_WORD : ZIMG_PIXEL_BYTE;
    to.color_family = ZIMG_COLOR_RGB;
    to.matrix_coefficients = ZIMG_MATRIX_RGB;
    to.depth = static_cast<unsigned>(key.toBits);
    to.pixel_range = ZIMG_RANGE_FULL;

    zimg_graph_builder_params params;
    zimg_graph_builder_params_default(&params, ZIMG_API_VERSION);
    params.resample_filter = ZIMG_RESIZE_SPLINE36;     // luma, when resampled across
    params.resample_filter_uv = ZIMG_RESIZE_BILINEAR;  // chroma interpolated linearly
    params.dither_type = ZIMG_DITHER_NONE;             // rounded to the nearest value
    params.cpu_type = kCpu;

    auto g = std::make_unique<Graph>();
    g->graph.reset(zimg_filter_graph_build(&from, &to, &params));
    size_t tmpBytes = 0;
    unsigned inRows = 0, outRows = 0;
    if (!g->graph || zimg_filter_graph_get_tmp_size(g->graph.get(), &tmpBytes) ||
        zimg_filter_graph_get_input_buffering(g->graph.get(), &inRows) ||
        zimg_filter_graph_get_output_buffering(g->graph.get(), &outRows)) {
        error = "cannot convert " + FormatName(key.format) + " " + std::to_string(key.width) + "x" +
                std::to_string(key.height) + " to " + (toBytes == 4 ? "float rgb " : toBytes == 2 ? "rgb48 " : "rgb24 ") +
                std::to_string(toWidth) + "x" + std::to_string(key.height) + ": " + ZimgMessage();
        return false;
    }
    g->tmp = AllocateAligned(tmpBytes);

    // The unpack callback's ring: enough rows for the graph, whole chroma rows.
    const unsigned inMask = zimg_select_buffer_mask(inRows);
    const size_t inCount = inMask == ZIMG_BUFFER_MAX ? padHeight : inMask + 1;
    const size_t lumaStride = RoundUp(static_cast<size_t>(padWidth) * layout->bytes, kAlign);
    const size_t chromaStride = RoundUp(static_cast<size_t>(padWidth >> sw) * layout->bytes, kAlign);
    const size_t chromaCount = std::max<size_t>(inCount >> sh, 1);
    g->input = AllocateAligned(lumaStride * inCount + 2 * chromaStride * chromaCount);
    g->in.version = ZIMG_API_VERSION;
    g->in.plane[0] = {g->input.get(), static_cast<ptrdiff_t>(lumaStride), inMask};
    for (int p = 1; p < 3; ++p)
        g->in.plane[p] = {g->input.get() + lumaStride * inCount + chromaStride * chromaCount * (p - 1),
                          static_cast<ptrdiff_t>(chromaStride), inMask == ZIMG_BUFFER_MAX ? inMask : inMask >> sh};

    // zimg's output ring of R, G, B rows.
    const unsigned outMask = zimg_select_buffer_mask(outRows);
    const size_t outCount = outMask == ZIMG_BUFFER_MAX ? padHeight : outMask + 1;
    const size_t outStride = RoundUp(toWidth * toBytes, kAlign);
    g->output = AllocateAligned(outStride * outCount * 3);
    g->out.version = ZIMG_API_VERSION;
    for (int p = 0; p < 3; ++p)
        g->out.plane[p] = {g->output.get() + outStride * outCount * p, static_cast<ptrdiff_t>(outStride), outMask};

    m_graph = std::move(g);
    m_layout = *layout;
    m_key = key;
    return true;
}

bool ExactYuvConverter::Convert(const AVFrame& frame, FrameImage& out, std::string& error, uint32_t width)
{
    return Run(frame, out, error, width, nullptr);
}

bool ExactYuvConverter::Convert(const AVFrame& frame, FrameImage& out, std::string& error, uint32_t width,
                                const HdrToSdr& toSdr)
{
    return Run(frame, out, error, width, &toSdr);
}

bool ExactYuvConverter::Run(const AVFrame& frame, FrameImage& out, std::string& error, uint32_t width,
                            const HdrToSdr* toSdr)
{
    const auto layout = DescribeYuv(static_cast<AVPixelFormat>(frame.format));
    const ColourFields colour = ReadColourFields(frame);
    const int matrix = Matrix(colour.matrix);
    if (!layout || matrix < 0 || frame.width <= 0 || frame.height <= 0) {
        error = "no exact conversion for " + FormatName(frame.format);
        return false;
    }
    const bool fullRange = layout->fullRange || colour.range == AVCOL_RANGE_JPEG;
    Key key;
    key.format = frame.format;
    key.width = frame.width;
    key.height = frame.height;
    key.matrix = matrix;
    key.range = fullRange ? ZIMG_RANGE_FULL : ZIMG_RANGE_LIMITED;
    key.chroma = ChromaLocation(colour.chroma, fullRange);
    key.toWidth = width > 0 ? static_cast<int>(width) : frame.width;
    key.toBits = toSdr ? 32 : pixels::SampleBits(out.Layout());
    const bool plain = key.toWidth == frame.width && key.toBits == 8;
    if (plain && m_integers && IntegerYuvConverter::Takes(*layout, frame.width, frame.height)) {
        if (const auto meaning = IntegerMeaning(key.matrix, key.range, key.chroma)) {
            m_integer.Convert(frame, *layout, *meaning, out);
            return true;
        }
    }
    if (!Prepare(key, error))
        return false;

    Pass pass;
    pass.frame = &frame;
    pass.layout = &m_layout;
    pass.out = &out;
    pass.bgr = out.Layout() == FrameLayout::Dib;
    pass.words = pixels::SampleBits(out.Layout()) > 8;
    pass.toSdr = toSdr;
    pass.width = frame.width;
    pass.height = frame.height;
    pass.padWidth = static_cast<int>(RoundUp(static_cast<size_t>(frame.width), size_t{1} << m_layout.log2ChromaW));
    const auto padHeight = static_cast<int>(RoundUp(static_cast<size_t>(frame.height), size_t{1} << m_layout.log2ChromaH));
    pass.rows = std::min(frame.height, static_cast<int>(out.Height()));
    pass.columns = std::min(key.toWidth, static_cast<int>(out.Width()));
    // zimg reads the picture's own planes where it can, else the unpack callback copies rows.
    bool direct = m_layout.planar && pass.padWidth == frame.width && padHeight == frame.height;
    for (int c = 0; c < 3 && direct; ++c) {
        const int plane = m_layout.comp[c].plane;
        direct = Aligned(frame.data[plane]) && frame.linesize[plane] % static_cast<int>(kAlign) == 0;
    }

    struct Call {
        const Pass& pass;
        const Graph& graph;
    };
    const auto unpack = [](void* user, unsigned i, unsigned, unsigned) -> int {
        const Pass& p = static_cast<const Call*>(user)->pass;
        const Graph& g = static_cast<const Call*>(user)->graph;
        const YuvLayout& l = *p.layout;
        const int bytes = l.bytes;
        // zimg asks for whole chroma rows: the luma rows of one chroma row, and that row.
        const unsigned group = 1u << l.log2ChromaH;
        for (unsigned r = i; r < i + group; ++r) {
            uint8_t* row = g.InRow(0, r);
            ReadSamples(*p.frame, l, 0, std::min(static_cast<int>(r), p.height - 1), p.width, row);
            for (int x = p.width; x < p.padWidth; ++x)  // repeat the last column
                std::memcpy(row + x * bytes, row + (p.width - 1) * bytes, static_cast<size_t>(bytes));
        }
        const int chromaWidth = p.padWidth >> l.log2ChromaW;
        for (int c = 1; c < 3; ++c)
            ReadSamples(*p.frame, l, c, static_cast<int>(i >> l.log2ChromaH), chromaWidth, g.InRow(c, i >> l.log2ChromaH));
        return 0;
    };
    const auto pack = [](void* user, unsigned i, unsigned left, unsigned right) -> int {
        const Pass& p = static_cast<const Call*>(user)->pass;
        const Graph& g = static_cast<const Call*>(user)->graph;
        const int y = static_cast<int>(i);
        const int end = std::min(static_cast<int>(right), p.columns);
        if (y >= p.rows || static_cast<int>(left) >= end)
            return 0;
        const size_t n = static_cast<size_t>(end) - left;
        if (p.toSdr) {
            const auto* r = reinterpret_cast<const float*>(g.OutRow(0, i)) + left;
            const auto* gr = reinterpret_cast<const float*>(g.OutRow(1, i)) + left;
            const auto* b = reinterpret_cast<const float*>(g.OutRow(2, i)) + left;
            if (p.words)
                p.toSdr->Row(r, gr, b, n, reinterpret_cast<uint16_t*>(p.out->Row(i)) + 3 * static_cast<size_t>(left));
            else
                p.toSdr->Row(r, gr, b, n, p.out->Row(i) + 3 * static_cast<size_t>(left), p.bgr);
            return 0;
        }
        if (p.words) {
            const auto* r = reinterpret_cast<const uint16_t*>(g.OutRow(0, i)) + left;
            const auto* gr = reinterpret_cast<const uint16_t*>(g.OutRow(1, i)) + left;
            const auto* b = reinterpret_cast<const uint16_t*>(g.OutRow(2, i)) + left;
            Interleave3(r, gr, b, reinterpret_cast<uint16_t*>(p.out->Row(i)) + 3 * static_cast<size_t>(left), n);
            return 0;
        }
        const uint8_t* r = g.OutRow(0, i) + left;
        const uint8_t* gr = g.OutRow(1, i) + left;
        const uint8_t* b = g.OutRow(2, i) + left;
        uint8_t* dst = p.out->Row(i) + 3 * static_cast<size_t>(left);
        if (p.bgr)
            Interleave3(b, gr, r, dst, n);
        else
            Interleave3(r, gr, b, dst, n);
        return 0;
    };

    zimg_image_buffer_const src = m_graph->in;
    if (direct) {
        for (int c = 0; c < 3; ++c) {
            const int plane = m_layout.comp[c].plane;
            src.plane[c] = {frame.data[plane], frame.linesize[plane], ZIMG_BUFFER_MAX};
        }
    }
    if (pass.rows < static_cast<int>(out.Height()) || pass.columns < static_cast<int>(out.Width()))
        out.Clear();  // what the picture does not cover is black
    Call call{pass, *m_graph};
    if (zimg_filter_graph_process(m_graph->graph.get(), &src, &m_graph->out, m_graph->tmp.get(),
                                  direct ? nullptr : +unpack, &call, +pack, &call)) {
        error = "conversion of " + FormatName(frame.format) + " failed: " + ZimgMessage();
        return false;
    }
    out.ClearPadding();
    return true;
}

}  // namespace media::colour
