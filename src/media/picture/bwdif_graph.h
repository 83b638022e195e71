// One libavfilter graph running bwdif over pictures of one format and size with one field
// order: buffer -> bwdif -> buffersink, with a lossless rearrangement into the planar twin and
// back around bwdif for formats it does not take (planar_twin.h). bwdif puts out one picture per
// picture put in (send_frame) and deinterlaces every one (deint=all); the field order is set on
// the filter, never left to its reading of the pictures' flags.
//
// bwdif keeps three pictures: the one it puts out next and its two neighbours. The first
// picture fed to a graph has no earlier one: bwdif interpolates it from its own lines only.
// After End() the last picture fed is taken with itself as its later neighbour.
//
// Not thread-safe. The graph's slice threads are at most kFilterThreads; bwdif computes each
// line alone, so the pictures do not depend on how the lines are split among them.
#pragma once

#include "media/ffmpeg/ffmpeg_util.h"
#include "media/picture/filter_graph_handle.h"

#include <cstdint>
#include <string>

namespace media::picture {

// Two slice threads; one (the calling thread) under ThreadSanitizer, which cannot see the atomics
// with which libavutil's uninstrumented slice threads hand their lines over and reports races
// on every picture bwdif puts out, so that the threads of this program stay fully checked; and
// in fuzz builds, where a graph built for every input should cost no threads.
#if defined(__SANITIZE_THREAD__) || defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
inline constexpr int kFilterThreads = 1;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr int kFilterThreads = 1;
#else
inline constexpr int kFilterThreads = 2;
#endif
#else
inline constexpr int kFilterThreads = 2;
#endif

struct GraphShape {
    int format = -1;  // AVPixelFormat of the pictures fed and put out
    int width = 0;
    int height = 0;
    bool topFieldFirst = true;

    friend bool operator==(const GraphShape&, const GraphShape&) = default;
};

// The shape of a graph for `picture`, taken with the given field order.
GraphShape ShapeOf(const AVFrame& picture, bool topFieldFirst);

class BwdifGraph {
public:
    // Builds the graph; false with `error` (naming the format and size, and the library's
    // reason) when it cannot be built, e.g. for a format bwdif does not take and that has no
    // planar twin.
    bool Open(const GraphShape& shape, std::string& error);
    void Close();
    bool IsOpen() const { return m_graph != nullptr; }
    // End() was called: nothing more can be fed.
    bool Ended() const { return m_ended; }
    const GraphShape& Shape() const { return m_shape; }

    // Feeds a new reference to `picture` (of the graph's shape) as the picture of timestamp
    // `pts`, flagged interlaced in the graph's field order.
    bool Feed(const AVFrame& picture, int64_t pts, std::string& error);
    // Tells the graph that no picture follows.
    bool End(std::string& error);
    // Takes the pictures put out so far up to the one of timestamp `pts`, which goes to `out`;
    // the earlier ones are dropped. False when the graph puts out no picture of that timestamp.
    bool Take(int64_t pts, FramePtr& out, std::string& error);

private:
    bool Build(std::string& error);

    const AvfilterLibrary* m_avfilter = nullptr;  // loaded by the first Build
    FilterGraphPtr m_graph;
    AVFilterContext* m_source = nullptr;  // owned by m_graph
    AVFilterContext* m_sink = nullptr;    // owned by m_graph
    GraphShape m_shape;
    bool m_ended = false;
};

}  // namespace media::picture
