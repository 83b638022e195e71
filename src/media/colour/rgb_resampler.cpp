#include "media/colour/rgb_resampler.h"

#include "media/colour/interleave.h"
#include "media/colour/zimg_support.h"

#include <algorithm>

namespace media::colour {

using namespace zimg_support;
using pixels::FrameLayout;

// The graph for one source size, target width and depth, the source's planes (the whole
// picture: RGB sources are rarely resampled, and a plane copy keeps the graph simple) and the
// ring of output rows.
struct RgbResampler::Graph {
    uint32_t width = 0, height = 0, toWidth = 0;
    size_t bytes = 1;  // a sample
    GraphPtr graph;
    AlignedBytes tmp;
    AlignedBytes input;
    zimg_image_buffer_const in{};
    AlignedBytes output;
    zimg_image_buffer out{};
};

RgbResampler::RgbResampler() = default;
RgbResampler::~RgbResampler() = default;

namespace {

struct Pass {
    const zimg_image_buffer* rows;
    FrameImage* out;
    size_t bytes;
    uint32_t rowsOut, columnsOut;
    bool bgr;
};

int PackRow(void* user, unsigned i, unsigned left, unsigned right)
{
    const Pass& p = *static_cast<const Pass*>(user);
    const unsigned end = std::min(right, p.columnsOut);
    if (i >= p.rowsOut || left >= end)
        return 0;
    const auto row = [&](int plane) {
        const auto& q = p.rows->plane[plane];
        return static_cast<const uint8_t*>(q.data) + static_cast<ptrdiff_t>(i & q.mask) * q.stride + left * p.bytes;
    };
    const size_t n = end - left;
    if (p.bytes == 2) {
        Interleave3(reinterpret_cast<const uint16_t*>(row(0)), reinterpret_cast<const uint16_t*>(row(1)),
                    reinterpret_cast<const uint16_t*>(row(2)),
                    reinterpret_cast<uint16_t*>(p.out->Row(i)) + 3 * size_t{left}, n);
    } else {
        uint8_t* dst = p.out->Row(i) + 3 * size_t{left};
        if (p.bgr)
            Interleave3(row(2), row(1), row(0), dst, n);
        else
            Interleave3(row(0), row(1), row(2), dst, n);
    }
    return 0;
}

}  // namespace

bool RgbResampler::Resample(const FrameImage& from, uint32_t width, FrameImage& out, std::string& error)
{
    const size_t bytes = from.Layout() == FrameLayout::Rgb48 ? 2 : 1;
    Graph* g = m_graph.get();
    if (!g || g->width != from.Width() || g->height != from.Height() || g->toWidth != width || g->bytes != bytes) {
        m_graph.reset();
        zimg_image_format in, to;
        zimg_image_format_default(&in, ZIMG_API_VERSION);
        in.width = from.Width();
        in.height = from.Height();
        in.pixel_type = bytes == 2 ? ZIMG_PIXEL_WORD : ZIMG_PIXEL_BYTE;
        in.color_family = ZIMG_COLOR_RGB;
        in.matrix_coefficients = ZIMG_MATRIX_RGB;
        in.pixel_range = ZIMG_RANGE_FULL;
        in.depth = static_cast<unsigned>(8 * bytes);
        to = in;
        to.width = width;
        zimg_graph_builder_params params;
        zimg_graph_builder_params_default(&params, ZIMG_API_VERSION);
        params.resample_filter = ZIMG_RESIZE_SPLINE36;
        params.dither_type = ZIMG_DITHER_NONE;
        params.cpu_type = kCpu;
        auto made = std::make_unique<Graph>();
        made->graph.reset(zimg_filter_graph_build(&in, &to, &params));
        size_t tmpBytes = 0;
        unsigned outRows = 0;
        if (!made->graph || zimg_filter_graph_get_tmp_size(made->graph.get(), &tmpBytes) ||
            zimg_filter_graph_get_output_buffering(made->graph.get(), &outRows)) {
            error = "cannot resample " + std::to_string(from.Width()) + "x" + std::to_string(from.Height()) +
                    " to " + std::to_string(width) + " across: " + ZimgMessage();
            return false;
        }
        made->tmp = AllocateAligned(tmpBytes);
        const size_t inStride = RoundUp(size_t{from.Width()} * bytes, kAlign);
        made->input = AllocateAligned(inStride * from.Height() * 3);
        made->in.version = ZIMG_API_VERSION;
        for (int p = 0; p < 3; ++p)
            made->in.plane[p] = {made->input.get() + inStride * from.Height() * p, static_cast<ptrdiff_t>(inStride),
                                 ZIMG_BUFFER_MAX};
        const unsigned outMask = zimg_select_buffer_mask(outRows);
        const size_t outCount = outMask == ZIMG_BUFFER_MAX ? from.Height() : outMask + 1;
        const size_t outStride = RoundUp(size_t{width} * bytes, kAlign);
        made->output = AllocateAligned(outStride * outCount * 3);
        made->out.version = ZIMG_API_VERSION;
        for (int p = 0; p < 3; ++p)
            made->out.plane[p] = {made->output.get() + outStride * outCount * p, static_cast<ptrdiff_t>(outStride),
                                  outMask};
        made->width = from.Width();
        made->height = from.Height();
        made->toWidth = width;
        made->bytes = bytes;
        m_graph = std::move(made);
        g = m_graph.get();
    }

    // The source's pixels into planes, R, G and B.
    for (uint32_t y = 0; y < from.Height(); ++y) {
        uint8_t* planes[3];
        for (int p = 0; p < 3; ++p)
            planes[p] = static_cast<uint8_t*>(const_cast<void*>(g->in.plane[p].data)) + g->in.plane[p].stride * y;
        if (bytes == 2) {
            Deinterleave3(reinterpret_cast<const uint16_t*>(from.Row(y)), reinterpret_cast<uint16_t*>(planes[0]),
                          reinterpret_cast<uint16_t*>(planes[1]), reinterpret_cast<uint16_t*>(planes[2]), from.Width());
        } else {
            Deinterleave3(from.Row(y), planes[0], planes[1], planes[2], from.Width());
        }
    }
    Pass pass{&g->out, &out, bytes, std::min(from.Height(), out.Height()), std::min(width, out.Width()),
              out.Layout() == FrameLayout::Dib};
    if (pass.rowsOut < out.Height() || pass.columnsOut < out.Width())
        out.Clear();
    if (zimg_filter_graph_process(g->graph.get(), &g->in, &g->out, g->tmp.get(), nullptr, nullptr, PackRow, &pass)) {
        error = "resampling failed: " + ZimgMessage();
        return false;
    }
    out.ClearPadding();
    return true;
}

}  // namespace media::colour
