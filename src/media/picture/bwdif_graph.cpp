#include "media/picture/bwdif_graph.h"

#include "media/picture/field_flags.h"
#include "media/picture/planar_twin.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <utility>
#include <vector>

namespace media::picture {

namespace {

// The timestamps fed are frame indices.
constexpr AVRational kInputTimeBase{1, 1};

// Both sides of a rearrangement at one range, so that libswscale takes its unscaled
// converters, which move the samples unchanged. (The range named here describes nothing: the
// deinterlaced picture gets its picture's own colour description back.)
constexpr const char* kRearrange = "in_range=full:out_range=full";

std::string FormatName(int format)
{
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
    return name ? name : "pixel format " + std::to_string(format);
}

std::string Describe(const GraphShape& shape)
{
    return FormatName(shape.format) + " " + std::to_string(shape.width) + "x" + std::to_string(shape.height);
}

struct Stage {
    const char* filter;
    std::string args;
};

// The filters between the buffer source and the sink.
std::vector<Stage> Stages(const GraphShape& shape)
{
    const std::string bwdif =
        std::string("mode=send_frame:deint=all:parity=") + (shape.topFieldFirst ? "tff" : "bff");
    const AVPixelFormat twin = PlanarTwin(static_cast<AVPixelFormat>(shape.format));
    if (twin == AV_PIX_FMT_NONE)
        return {{"bwdif", bwdif}};
    return {{"scale", kRearrange},
            {"format", "pix_fmts=" + FormatName(twin)},
            {"bwdif", bwdif},
            {"scale", kRearrange},
            {"format", "pix_fmts=" + FormatName(shape.format)}};
}

// Adds filter `filter` named `name` to `graph`; false with `error` when it cannot.
bool AddFilter(const AvfilterLibrary& avfilter, AVFilterGraph* graph, const char* filter, const std::string& name,
               const std::string& args, AVFilterContext*& added, std::string& error)
{
    const AVFilter* f = avfilter.getByName(filter);
    if (!f) {
        error = std::string("libavfilter has no ") + filter + " filter";
        return false;
    }
    const int ret = avfilter.graphCreateFilter(&added, f, name.c_str(), args.empty() ? nullptr : args.c_str(),
                                               nullptr, graph);
    if (ret < 0) {
        error = DescribeError(std::string(filter) + " (" + args + ")", ret);
        return false;
    }
    return true;
}

}  // namespace

GraphShape ShapeOf(const AVFrame& picture, bool topFieldFirst)
{
    GraphShape shape;
    shape.format = picture.format;
    shape.width = picture.width;
    shape.height = picture.height;
    shape.topFieldFirst = topFieldFirst;
    return shape;
}

bool BwdifGraph::Open(const GraphShape& shape, std::string& error)
{
    Close();
    m_shape = shape;
    if (Build(error))
        return true;
    error = "cannot deinterlace " + Describe(shape) + " pictures: " + error;
    Close();
    return false;
}

void BwdifGraph::Close()
{
    m_source = nullptr;
    m_sink = nullptr;
    m_graph.reset();
    m_ended = false;
}

bool BwdifGraph::Build(std::string& error)
{
    m_avfilter = Avfilter(error);
    if (!m_avfilter)
        return false;
    const AvfilterLibrary& avfilter = *m_avfilter;
    m_graph.reset(avfilter.graphAlloc());
    if (!m_graph) {
        error = "out of memory";
        return false;
    }
    // Read when the first filter is added, which starts the graph's threads.
    m_graph->nb_threads = kFilterThreads;
    // Nothing is converted unasked: a format that bwdif does not take fails the graph.
    avfilter.graphSetAutoConvert(m_graph.get(), AVFILTER_AUTO_CONVERT_NONE);

    const std::string sourceArgs = "video_size=" + std::to_string(m_shape.width) + "x" +
                                   std::to_string(m_shape.height) + ":pix_fmt=" + std::to_string(m_shape.format) +
                                   ":time_base=" + std::to_string(kInputTimeBase.num) + "/" +
                                   std::to_string(kInputTimeBase.den);
    if (!AddFilter(avfilter, m_graph.get(), "buffer", "source", sourceArgs, m_source, error))
        return false;
    AVFilterContext* last = m_source;
    int n = 0;
    for (const Stage& stage : Stages(m_shape)) {
        AVFilterContext* added = nullptr;
        if (!AddFilter(avfilter, m_graph.get(), stage.filter, stage.filter + std::to_string(n++), stage.args, added, error))
            return false;
        if (const int ret = avfilter.link(last, 0, added, 0); ret < 0) {
            error = DescribeError(std::string("linking ") + stage.filter, ret);
            return false;
        }
        last = added;
    }
    if (!AddFilter(avfilter, m_graph.get(), "buffersink", "sink", "", m_sink, error))
        return false;
    if (const int ret = avfilter.link(last, 0, m_sink, 0); ret < 0) {
        error = DescribeError("linking buffersink", ret);
        return false;
    }
    if (const int ret = avfilter.graphConfig(m_graph.get(), nullptr); ret < 0) {
        error = DescribeError("bwdif", ret);
        return false;
    }
    return true;
}

bool BwdifGraph::Feed(const AVFrame& picture, int64_t pts, std::string& error)
{
    FramePtr copy = RefFrame(&picture);
    if (!copy) {
        error = "out of memory";
        return false;
    }
    copy->pts = pts;
    SetFieldFlags(*copy, true, m_shape.topFieldFirst);
    // The source takes over the copy's references.
    if (const int ret = m_avfilter->buffersrcAddFrame(m_source, copy.get()); ret < 0) {
        error = DescribeError("bwdif", ret);
        return false;
    }
    return true;
}

bool BwdifGraph::End(std::string& error)
{
    m_ended = true;
    if (const int ret = m_avfilter->buffersrcAddFrame(m_source, nullptr); ret < 0) {
        error = DescribeError("bwdif", ret);
        return false;
    }
    return true;
}

bool BwdifGraph::Take(int64_t pts, FramePtr& out, std::string& error)
{
    const int64_t wanted = av_rescale_q(pts, kInputTimeBase, m_avfilter->buffersinkGetTimeBase(m_sink));
    for (;;) {
        FramePtr picture(av_frame_alloc());
        if (!picture) {
            error = "out of memory";
            return false;
        }
        const int ret = m_avfilter->buffersinkGetFrame(m_sink, picture.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF || (ret >= 0 && picture->pts > wanted)) {
            error = "bwdif put out no picture for frame " + std::to_string(pts);
            return false;
        }
        if (ret < 0) {
            error = DescribeError("bwdif", ret);
            return false;
        }
        if (picture->pts == wanted) {
            out = std::move(picture);
            return true;
        }
    }
}

}  // namespace media::picture
