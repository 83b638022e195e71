/*
 * Converts decoded YUV pictures to 8-bit RGB, or B,G,R when the output is a DIB, with zimg filter
 * graphs, one graph for each horizontal band of rows. Convert builds a Key from the picture's
 * format, size, matrix, range, chroma location and band count. Prepare rebuilds the band graphs
 * and their ring buffers only when that key changes, so pictures of the same shape reuse them.
 * RunBand runs one band, on the band pool when there is one: zimg either reads the frame's planes
 * in place or pulls rows through the unpack callback, and the pack callback interleaves its R, G
 * and B rows into the output image. Convert looks at the bands' outcomes only after every band has
 * returned.
 */
#include "platform/avifile/exact_yuv.h"

#include "platform/avifile/band_pool.h"
#include "platform/avifile/interleave.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <zimg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace platform::avi {

namespace {

// zimg's widest vector code (512 bits) wants its planes and strides on 64-byte boundaries.
constexpr size_t kAlign = 64;
// The automatic choice may pick zimg's 512-bit code, which is why every buffer and stride here
// uses kAlign.
constexpr zimg_cpu_type_e kCpu = ZIMG_CPU_AUTO_64B;
// Pictures smaller than this are converted in one piece: handing bands to other threads costs
// more than it saves.
constexpr int64_t kMinBandedPixels = 256 * 256;
// Band edges fall on multiples of this many rows (any chroma subsampling divides it).
constexpr int kBandRows = 16;

// Lets a Band free its graph when it is destroyed or its graph is replaced.
struct GraphFree {
    void operator()(zimg_filter_graph* g) const { zimg_filter_graph_free(g); }
};
using GraphPtr = std::unique_ptr<zimg_filter_graph, GraphFree>;

// Memory from std::aligned_alloc must go back through std::free, hence this deleter rather than
// delete[].
struct AlignedFree {
    void operator()(uint8_t* p) const { std::free(p); }
};
using AlignedBytes = std::unique_ptr<uint8_t[], AlignedFree>;

// Example: RoundUp(1921, 64) is 1984 and RoundUp(1920, 64) stays 1920.
size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

AlignedBytes AllocateAligned(size_t bytes)
{
    // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes become 128, and 0
    // becomes 1 and then 64, so a zero-byte request still yields a pointer.
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(kAlign, RoundUp(bytes ? bytes : 1, kAlign)));
    if (!p)
        throw std::bad_alloc();
    return AlignedBytes(p);
}

std::string ZimgMessage()
{
    char text[512] = "";
    const zimg_error_code_e code = zimg_get_last_error(text, sizeof text);
    // Falls back to the numeric code when zimg left no text.
    return text[0] ? std::string(text) : "zimg error " + std::to_string(static_cast<int>(code));
}

// The zimg matrix of a picture's colour space; unspecified (and BT.601's own codes) as BT.601.
// -1 for those that need more than a matrix.
int Matrix(AVColorSpace cs)
{
    // A non-negative result goes to zimg as matrix coefficients; Takes and Convert refuse a
    // picture whose result is -1.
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

// Gives "format 123" for a value that libavutil cannot name.
std::string FormatName(int format)
{
    const char* n = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
    return n ? n : "format " + std::to_string(format);
}

// Convert reads a plane in place only when both its pointer and its line size pass this 64-byte
// test.
bool Aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % kAlign == 0; }

}  // namespace

// A graph for output rows [top, top + rows) of the (padded) picture, the buffers it runs on,
// and the outcome of its last run. Used by one thread at a time.
struct ExactYuvConverter::Band {
    int top = 0;
    int rows = 0;
    GraphPtr graph;
    AlignedBytes tmp;
    // Rows read by the unpack callback: planes Y, Cb, Cr, each a ring of rows.
    AlignedBytes input;
    zimg_image_buffer_const in{};
    // zimg's R, G and B rows, each a ring of rows, for the pack callback.
    AlignedBytes output;
    zimg_image_buffer out{};
    // Written by RunBand on whichever thread ran the band, and read by Convert only after every
    // band has returned.
    bool ok = true;
    std::string error;

    // row & mask wraps a picture row into the ring: with mask 7, row 13 lands in slot 5.
    // ZIMG_BUFFER_MAX keeps every row in its own slot.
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

// One picture's conversion, shared (read-only) by its bands.
struct ExactYuvConverter::Pass {
    const AVFrame* frame = nullptr;
    const YuvLayout* layout = nullptr;
    FrameImage* out = nullptr;
    bool direct = false;  // zimg reads the picture's planes in place
    bool bgr = false;     // pixels B,G,R (the DIB) rather than R,G,B
    int width = 0, height = 0;        // the picture
    int padWidth = 0, padHeight = 0;  // ... rounded up to whole chroma samples
    int rows = 0;                     // rows written into out: min(picture, out)
    int columns = 0;                  // columns written into out
};

ExactYuvConverter::ExactYuvConverter(BandPool* bands) : m_pool(bands) {}
ExactYuvConverter::~ExactYuvConverter() = default;

// The same format and matrix tests that Convert applies first, without the size check.
bool ExactYuvConverter::Takes(const AVFrame& frame)
{
    return Matrix(frame.colorspace) >= 0 && DescribeYuv(static_cast<AVPixelFormat>(frame.format)).has_value();
}

bool ExactYuvConverter::Prepare(const Key& key, std::string& error)
{
    // Same key and built bands: the graphs and buffers from the last picture are reused.
    if (key == m_key && !m_bands.empty())
        return true;
    // Cleared before building, so a failed build leaves no graphs that the old key would still
    // match.
    m_bands.clear();
    m_key = Key{};
    const auto layout = DescribeYuv(static_cast<AVPixelFormat>(key.format));
    if (!layout) {
        error = "no exact conversion for " + FormatName(key.format);
        return false;
    }
    // sw and sh are log2 of the chroma subsampling. Padding makes whole chroma samples: a width of
    // 1921 with sw 1 becomes 1922.
    const unsigned sw = static_cast<unsigned>(layout->log2ChromaW), sh = static_cast<unsigned>(layout->log2ChromaH);
    const auto padWidth = static_cast<unsigned>(RoundUp(static_cast<size_t>(key.width), size_t{1} << sw));
    const auto padHeight = static_cast<unsigned>(RoundUp(static_cast<size_t>(key.height), size_t{1} << sh));

    zimg_image_format src;
    zimg_image_format_default(&src, ZIMG_API_VERSION);
    src.width = padWidth;
    src.height = padHeight;
    // Samples of more than one byte (depths above 8) are read as 16-bit words.
    src.pixel_type = layout->bytes == 1 ? ZIMG_PIXEL_BYTE : ZIMG_PIXEL_WORD;
    src.subsample_w = sw;
    src.subsample_h = sh;
    src.color_family = ZIMG_COLOR_YUV;
    src.matrix_coefficients = static_cast<zimg_matrix_coefficients_e>(key.matrix);
    src.depth = static_cast<unsigned>(layout->depth);
    src.pixel_range = static_cast<zimg_pixel_range_e>(key.range);
    src.chroma_location = static_cast<zimg_chroma_location_e>(key.chroma);

    zimg_graph_builder_params params;
    zimg_graph_builder_params_default(&params, ZIMG_API_VERSION);
    params.resample_filter = ZIMG_RESIZE_POINT;       // luma is only ever moved by whole rows
    params.resample_filter_uv = ZIMG_RESIZE_BILINEAR;  // chroma interpolated linearly
    params.dither_type = ZIMG_DITHER_NONE;             // rounded to the nearest value
    params.cpu_type = kCpu;

    // Example: padHeight 1080 in 4 bands gives edges 0, 256, 528, 800 and 1080, so the bands hold
    // 256, 272, 272 and 280 rows.
    for (size_t b = 0; b < key.bands; ++b) {
        auto band = std::make_unique<Band>();
        // Band edges on whole multiples of kBandRows; the last band takes the rest.
        const unsigned top = static_cast<unsigned>(padHeight * b / key.bands / kBandRows * kBandRows);
        const unsigned bottom =
            b + 1 == key.bands ? padHeight : static_cast<unsigned>(padHeight * (b + 1) / key.bands / kBandRows * kBandRows);
        band->top = static_cast<int>(top);
        band->rows = static_cast<int>(bottom - top);
        zimg_image_format from = src;
        // With several bands the source stays the whole padded picture and the graph reads only
        // rows [top, bottom). The output format below is just the band's height.
        if (key.bands > 1) {
            from.active_region.left = 0;
            from.active_region.top = top;
            from.active_region.width = padWidth;
            from.active_region.height = bottom - top;
        }
        zimg_image_format to;
        zimg_image_format_default(&to, ZIMG_API_VERSION);
        to.width = padWidth;
        to.height = bottom - top;
        to.pixel_type = ZIMG_PIXEL_BYTE;
        to.color_family = ZIMG_COLOR_RGB;
        to.matrix_coefficients = ZIMG_MATRIX_RGB;
        to.depth = 8;
        to.pixel_range = ZIMG_RANGE_FULL;
        band->graph.reset(zimg_filter_graph_build(&from, &to, &params));
        size_t tmpBytes = 0;
        unsigned inRows = 0, outRows = 0;
        // Any failed query discards all the bands built so far, so m_bands never holds a partial
        // set.
        if (!band->graph || zimg_filter_graph_get_tmp_size(band->graph.get(), &tmpBytes) ||
            zimg_filter_graph_get_input_buffering(band->graph.get(), &inRows) ||
            zimg_filter_graph_get_output_buffering(band->graph.get(), &outRows)) {
            error = "cannot convert " + FormatName(key.format) + " " + std::to_string(key.width) + "x" +
                    std::to_string(key.height) + " to rgb24: " + ZimgMessage();
            m_bands.clear();
            return false;
        }
        band->tmp = AllocateAligned(tmpBytes);

        // The unpack callback's ring: enough rows for the graph, whole chroma rows.
        const unsigned inMask = zimg_select_buffer_mask(inRows);
        // ZIMG_BUFFER_MAX means the graph needs the whole picture at once, so every padded row
        // gets a slot. Otherwise the ring holds mask + 1 rows.
        const size_t inCount = inMask == ZIMG_BUFFER_MAX ? padHeight : inMask + 1;
        const size_t lumaStride = RoundUp(static_cast<size_t>(padWidth) * layout->bytes, kAlign);
        const size_t chromaStride = RoundUp(static_cast<size_t>(padWidth >> sw) * layout->bytes, kAlign);
        // Chroma has 1 << sh times fewer rows; a luma ring shorter than one chroma group still
        // gets one chroma row.
        const size_t chromaCount = std::max<size_t>(inCount >> sh, 1);
        // One block holds the luma ring, then the Cb ring, then the Cr ring.
        band->input = AllocateAligned(lumaStride * inCount + 2 * chromaStride * chromaCount);
        band->in.version = ZIMG_API_VERSION;
        band->in.plane[0] = {band->input.get(), static_cast<ptrdiff_t>(lumaStride), inMask};
        for (int p = 1; p < 3; ++p)
            band->in.plane[p] = {band->input.get() + lumaStride * inCount + chromaStride * chromaCount * (p - 1),
                                 static_cast<ptrdiff_t>(chromaStride), inMask == ZIMG_BUFFER_MAX ? inMask : inMask >> sh};

        // zimg's output ring of R, G, B rows.
        const unsigned outMask = zimg_select_buffer_mask(outRows);
        // The same rule as the input ring, with the band's own height standing in for the whole
        // picture.
        const size_t outCount = outMask == ZIMG_BUFFER_MAX ? bottom - top : outMask + 1;
        const size_t outStride = RoundUp(padWidth, kAlign);
        band->output = AllocateAligned(outStride * outCount * 3);
        band->out.version = ZIMG_API_VERSION;
        for (int p = 0; p < 3; ++p)
            band->out.plane[p] = {band->output.get() + outStride * outCount * p, static_cast<ptrdiff_t>(outStride), outMask};
        m_bands.push_back(std::move(band));
    }
    // The layout and key are stored only after every band is built, keeping the cache check in
    // step with m_bands.
    m_layout = *layout;
    m_key = key;
    return true;
}

void ExactYuvConverter::RunBand(const Pass& pass, Band& band)
{
    struct Call {
        const Pass& pass;
        const Band& band;
    };
    // zimg passes the first luma row of a chroma group. The unary + turns these capture-free
    // lambdas into the plain function pointers zimg takes.
    const auto unpack = [](void* user, unsigned i, unsigned, unsigned) -> int {
        const Pass& p = static_cast<const Call*>(user)->pass;
        const Band& b = static_cast<const Call*>(user)->band;
        const YuvLayout& l = *p.layout;
        const int bytes = l.bytes;
        // zimg asks for whole chroma rows: the luma rows of one chroma row, and that row.
        const unsigned group = 1u << l.log2ChromaH;
        for (unsigned r = i; r < i + group; ++r) {
            uint8_t* row = b.InRow(0, r);
            // Padded rows below the picture repeat its last row.
            ReadSamples(*p.frame, l, 0, std::min(static_cast<int>(r), p.height - 1), p.width, row);
            for (int x = p.width; x < p.padWidth; ++x)  // repeat the last column
                std::memcpy(row + x * bytes, row + (p.width - 1) * bytes, static_cast<size_t>(bytes));
        }
        const int chromaWidth = p.padWidth >> l.log2ChromaW;
        // The chroma row is read at the full padded chroma width, since chroma already covers the
        // padding.
        for (int c = 1; c < 3; ++c)
            ReadSamples(*p.frame, l, c, static_cast<int>(i >> l.log2ChromaH), chromaWidth, b.InRow(c, i >> l.log2ChromaH));
        return 0;
    };
    // i is a row of the band's output, so y = top + i in the picture.
    const auto pack = [](void* user, unsigned i, unsigned left, unsigned right) -> int {
        const Pass& p = static_cast<const Call*>(user)->pass;
        const Band& b = static_cast<const Call*>(user)->band;
        const int y = b.top + static_cast<int>(i);
        const int end = std::min(static_cast<int>(right), p.columns);
        // Skips padding rows and columns and anything beyond the output image, which may be
        // smaller than the picture.
        if (y >= p.rows || static_cast<int>(left) >= end)
            return 0;
        const uint8_t* r = b.OutRow(0, i) + left;
        const uint8_t* g = b.OutRow(1, i) + left;
        const uint8_t* bl = b.OutRow(2, i) + left;
        uint8_t* dst = p.out->Row(static_cast<uint32_t>(y)) + 3 * static_cast<size_t>(left);
        const size_t n = static_cast<size_t>(end) - left;
        if (p.bgr)
            Interleave3(bl, g, r, dst, n);
        else
            Interleave3(r, g, bl, dst, n);
        return 0;
    };

    // In direct mode the frame's own planes replace the ring, with ZIMG_BUFFER_MAX so that zimg
    // addresses every row of them.
    zimg_image_buffer_const src = band.in;
    if (pass.direct) {
        const YuvLayout& l = *pass.layout;
        for (int c = 0; c < 3; ++c)
            src.plane[c] = {pass.frame->data[l.comp[c].plane], pass.frame->linesize[l.comp[c].plane], ZIMG_BUFFER_MAX};
    }
    Call call{pass, band};
    // Without an unpack callback zimg reads src as it is.
    if (zimg_filter_graph_process(band.graph.get(), &src, &band.out, band.tmp.get(), pass.direct ? nullptr : +unpack,
                                  &call, +pack, &call)) {
        band.ok = false;
        band.error = "conversion of " + FormatName(pass.frame->format) + " failed: " + ZimgMessage();
        return;
    }
    // Reset because a Band is reused for later pictures.
    band.ok = true;
}

bool ExactYuvConverter::Convert(const AVFrame& frame, FrameImage& out, std::string& error)
{
    const auto layout = DescribeYuv(static_cast<AVPixelFormat>(frame.format));
    const int matrix = Matrix(frame.colorspace);
    // Pictures with no rows or no columns are refused here, before any graph is built.
    if (!layout || matrix < 0 || frame.width <= 0 || frame.height <= 0) {
        error = "no exact conversion for " + FormatName(frame.format);
        return false;
    }
    // Full range when the pixel format says so or the frame is marked JPEG range.
    const bool fullRange = layout->fullRange || frame.color_range == AVCOL_RANGE_JPEG;
    const size_t threads = m_pool ? m_pool->Threads() : 1;
    const int64_t pixels = int64_t{frame.width} * frame.height;
    Key key;
    key.format = frame.format;
    key.width = frame.width;
    key.height = frame.height;
    key.matrix = matrix;
    key.range = fullRange ? ZIMG_RANGE_FULL : ZIMG_RANGE_LIMITED;
    key.chroma = ChromaLocation(frame.chroma_location, fullRange);
    // Example: 1920x1080 with 8 threads gives min(8, 67) = 8 bands; 200x200 (40000 pixels) gives
    // 1; 4096x20 gives min(threads, 1) = 1.
    key.bands = pixels < kMinBandedPixels ? 1 : std::min<size_t>(threads, std::max(1, frame.height / kBandRows));
    if (!Prepare(key, error))
        return false;

    Pass pass;
    pass.frame = &frame;
    pass.layout = &m_layout;
    pass.out = &out;
    pass.bgr = out.Layout() == FrameLayout::Dib;
    pass.width = frame.width;
    pass.height = frame.height;
    pass.padWidth = static_cast<int>(RoundUp(static_cast<size_t>(frame.width), size_t{1} << m_layout.log2ChromaW));
    pass.padHeight = static_cast<int>(RoundUp(static_cast<size_t>(frame.height), size_t{1} << m_layout.log2ChromaH));
    pass.rows = std::min(frame.height, static_cast<int>(out.Height()));
    pass.columns = std::min(frame.width, static_cast<int>(out.Width()));
    // Reading in place needs planar samples, no padding, and 64-byte aligned planes and line
    // sizes.
    bool direct = m_layout.planar && pass.padWidth == frame.width && pass.padHeight == frame.height;
    for (int c = 0; c < 3 && direct; ++c) {
        const int plane = m_layout.comp[c].plane;
        direct = Aligned(frame.data[plane]) && frame.linesize[plane] % static_cast<int>(kAlign) == 0;
    }
    pass.direct = direct;

    // Clearing only when the picture covers less than the output avoids touching every pixel
    // twice.
    if (pass.rows < static_cast<int>(out.Height()) || pass.columns < static_cast<int>(out.Width()))
        out.Clear();  // what the picture does not cover is black
    if (m_pool)
        m_pool->Run(m_bands.size(), [&](size_t b) { RunBand(pass, *m_bands[b]); });
    else
        RunBand(pass, *m_bands[0]);
    // The first failed band in row order gives the message.
    for (const auto& band : m_bands) {
        if (!band->ok) {
            error = band->error;
            return false;
        }
    }
    out.ClearPadding();
    return true;
}

}  // namespace platform::avi
