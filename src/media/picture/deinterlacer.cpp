#include "media/picture/deinterlacer.h"

#include "media/ffmpeg/colour_fields.h"
#include "media/picture/field_flags.h"
#include "media/picture/same_picture.h"

#include <utility>

namespace media::picture {

namespace {

// The neighbour as the graph may take it: null when missing or of another format or size.
const AVFrame* Neighbour(const AVFrame* picture, const AVFrame& cur)
{
    return picture && SameShape(*picture, cur) ? picture : nullptr;
}

// `out`, bwdif's picture for `cur`, described as cur is: timestamp, aspect and colours (the
// rearrangement of a planar twin rewrites the range; a colour field whose number lies outside
// its enumeration becomes unspecified), and no longer interlaced.
void DescribeAs(AVFrame& out, const AVFrame& cur, bool topFieldFirst)
{
    out.pts = cur.pts;
    out.sample_aspect_ratio = cur.sample_aspect_ratio;
    WriteColourFields(out, ReadColourFields(cur));
    SetFieldFlags(out, false, topFieldFirst);
}

}  // namespace

Deinterlacer::Deinterlacer(const DeinterlaceSettings& settings) : m_settings(settings) { CaptureLibraryLog(); }

bool Deinterlacer::Make(const AVFrame* prev, const AVFrame& cur, const AVFrame* next, uint32_t index, FramePtr& out,
                        std::string& error)
{
    const bool topFieldFirst = TopFieldFirst(m_settings, cur);
    m_lastTopFieldFirst = topFieldFirst;
    m_lastDeinterlaced = false;
    if (!Deinterlaces(m_settings, cur)) {
        // Nothing is fed: the next picture deinterlaced starts a fresh graph.
        Forget();
        out = RefFrame(&cur);
        if (!out) {
            error = "out of memory";
            return false;
        }
        ++m_stats.passed;
        return true;
    }
    prev = Neighbour(prev, cur);
    next = Neighbour(next, cur);
    const GraphShape shape = ShapeOf(cur, topFieldFirst);
    if (!Continues(prev, cur, index, shape) && !Start(prev, cur, index, shape, error)) {
        Forget();
        return false;
    }
    const bool fed = next ? m_graph.Feed(*next, int64_t{index} + 1, error) : m_graph.End(error);
    FramePtr made;
    if (!fed || !m_graph.Take(index, made, error)) {
        Forget();
        return false;
    }
    DescribeAs(*made, cur, topFieldFirst);
    out = std::move(made);
    m_lastDeinterlaced = true;
    ++m_stats.filtered;
    // The graph's last two pictures are now cur and next; after the end it takes no more.
    m_fedCur = next && !m_graph.Ended() ? RefFrame(&cur) : nullptr;
    m_fedNext = m_fedCur ? RefFrame(next) : nullptr;
    m_lastIndex = index;
    if (!m_fedNext)
        Forget();
    return true;
}

bool Deinterlacer::Continues(const AVFrame* prev, const AVFrame& cur, uint32_t index, const GraphShape& shape) const
{
    return m_graph.IsOpen() && !m_graph.Ended() && m_fedCur && m_fedNext && prev && index == m_lastIndex + 1 &&
           m_graph.Shape() == shape && SamePicture(*m_fedCur, *prev) && SamePicture(*m_fedNext, cur);
}

bool Deinterlacer::Start(const AVFrame* prev, const AVFrame& cur, uint32_t index, const GraphShape& shape,
                         std::string& error)
{
    Forget();
    if (!m_graph.Open(shape, error))
        return false;
    ++m_stats.graphs;
    // bwdif puts out prev's picture once cur is in; Take() drops it.
    return (!prev || m_graph.Feed(*prev, int64_t{index} - 1, error)) && m_graph.Feed(cur, index, error);
}

void Deinterlacer::Forget()
{
    m_graph.Close();
    m_fedCur.reset();
    m_fedNext.reset();
}

}  // namespace media::picture
