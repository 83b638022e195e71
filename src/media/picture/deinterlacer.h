// Deinterlacing of the frames of a straight decode with libavfilter's bwdif, frame-exact: the
// picture made for frame i depends only on the pictures of frames i-1, i and i+1 and on which
// of them are missing, never on what was asked for before. So frames fetched alone, after a
// jump back, every Nth one or in a run all come out as a run from the start of the stream
// makes them.
//
// How: bwdif takes each picture with its two neighbours, and treats the first picture a graph
// is fed as the start of a stream (its lines are interpolated from its own lines only) and the
// last one, when told that nothing follows, with itself as its later neighbour. A call for
// frame i that continues the previous one (i follows it, and the running graph's last two
// pictures are i-1's and i's) feeds the running graph i+1's picture, or the end. Any other call
// builds a fresh graph and feeds it i-1's picture first, so that i is never a graph's first
// picture while it has an earlier neighbour, then i's, then i+1's or the end; the picture put
// out for i-1 is dropped. Where i-1's picture is missing, i is the fresh graph's first picture,
// as frame 0 is in a run from the start.
//
// Which pictures pass untouched is decided here, and bwdif deinterlaces every picture it is fed
// (deint=all): with deint=interlaced, bwdif keeps its start-of-stream treatment on through the
// pictures it passes, so a fresh graph fed a progressive i-1 would treat an interlaced i as a
// stream's start where a run that had deinterlaced an earlier picture would not. Untouched
// pictures are not fed at all; the next picture deinterlaced starts a fresh graph.
//
// Not thread-safe: one thread at a time.
#pragma once

#include "media/ffmpeg/ffmpeg_util.h"
#include "media/picture/bwdif_graph.h"
#include "media/picture/deinterlace_settings.h"

#include <cstdint>
#include <string>

namespace media::picture {

// Counters for tests and benchmarks.
struct DeinterlacerStats {
    uint64_t graphs = 0;    // filter graphs built
    uint64_t filtered = 0;  // pictures deinterlaced
    uint64_t passed = 0;    // pictures passed untouched
};

class Deinterlacer {
public:
    explicit Deinterlacer(const DeinterlaceSettings& settings);

    // Frame `index` of a straight decode, deinterlaced: `cur` is that frame's decoded picture,
    // `prev` frame index-1's (null at the first frame or when it could not be decoded), `next`
    // frame index+1's (null at the last frame or when it could not be decoded). A neighbour of
    // another format or size than `cur` counts as missing. `out` receives a new picture of
    // cur's format and size with cur's timestamp, aspect and colour description: a reference
    // to cur itself when cur passes untouched (Deinterlaces() in deinterlace_settings.h). False,
    // with `error` naming the format and size and giving the filter's own reason, when bwdif
    // cannot take the picture.
    bool Make(const AVFrame* prev, const AVFrame& cur, const AVFrame* next, uint32_t index, FramePtr& out,
              std::string& error);

    // The field order taken for the last picture made: true = top field first.
    bool LastTopFieldFirst() const { return m_lastTopFieldFirst; }
    // The last picture made was deinterlaced (false: passed untouched).
    bool LastDeinterlaced() const { return m_lastDeinterlaced; }

    const DeinterlaceSettings& Settings() const { return m_settings; }
    const DeinterlacerStats& Stats() const { return m_stats; }

private:
    // The running graph's last two pictures are `prev` and `cur`, fed for index - 1 and index,
    // and it takes cur in its shape.
    bool Continues(const AVFrame* prev, const AVFrame& cur, uint32_t index, const GraphShape& shape) const;
    bool Start(const AVFrame* prev, const AVFrame& cur, uint32_t index, const GraphShape& shape, std::string& error);
    void Forget();

    DeinterlaceSettings m_settings;
    BwdifGraph m_graph;
    // References to the last two pictures fed to m_graph (frames m_lastIndex and m_lastIndex + 1),
    // to recognise them when they come back as prev and cur.
    FramePtr m_fedCur;
    FramePtr m_fedNext;
    uint32_t m_lastIndex = 0;
    bool m_lastTopFieldFirst = true;
    bool m_lastDeinterlaced = false;
    DeinterlacerStats m_stats;
};

}  // namespace media::picture
