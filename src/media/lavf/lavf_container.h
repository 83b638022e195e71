// An MP4/QuickTime or Matroska/WebM file opened for its first video stream: the stream's sample
// table (read from the container's index, an MP4's boxes or a Matroska file's block headers,
// stepping over the pictures; one demuxer pass over the file's packets where the index cannot
// be followed), what it says of the stream, and packet sources over it.
#pragma once

#include "media/lavf/demuxer.h"
#include "media/lavf/sample_table.h"
#include "media/lavf/stream_timing.h"
#include "media/packet_source.h"

#include <memory>
#include <string>
#include <vector>

namespace media::lavf {

// Where the frame count comes from.
enum class CountSource {
    SampleTable,  // an MP4's sample tables (after the edit list; a fragmented file's fragments'
                  // own), read from its boxes or confirmed by the demuxer's pass
    DemuxPass,    // a pass over the file: Matroska's block headers (its cues list keyframes
                  // only), or the demuxer's packets (an MP4 whose tables and data disagree)
};

class LavfContainer {
public:
    // Opens the first video stream of the file at `path`. Null, with `error` set, when the file
    // is none of these kinds (`notOurs` then true), cannot be read, holds no video stream or no
    // usable picture size, or no sample of it can be read.
    static std::unique_ptr<LavfContainer> Open(const std::string& path, std::string& error,
                                               bool* notOurs = nullptr);

    Family Kind() const { return m_kind; }
    const SampleTable& Table() const { return *m_table; }
    const AVCodecParameters& Parameters() const { return *m_demux->Stream()->codecpar; }
    AVRational TimeBase() const { return m_demux->Stream()->time_base; }
    // The sample aspect ratio the container states (or the codec's headers as the demuxer read
    // them); 0/1 or 0/0 when none.
    AVRational SampleAspect() const
    {
        const AVStream& st = *m_demux->Stream();
        return st.sample_aspect_ratio.num > 0 ? st.sample_aspect_ratio : st.codecpar->sample_aspect_ratio;
    }
    // Frames a straight decode presents (the samples no edit list hides).
    int64_t Frames() const { return m_table->Presented(); }
    CountSource FramesFrom() const { return m_countSource; }
    // When the frames are presented: constant or variable rate, the rate, the duration.
    const StreamTiming& Timing() const { return m_timing; }
    // The presentation times of the presented pictures, ascending (the table's, sorted once).
    const std::vector<int64_t>& PresentationTimes() const { return m_times; }

    // Clockwise quarter turns that stand the stored pictures upright, from the stream's display
    // matrix (0 without one, or for one that turns by other than a quarter; a matrix that also
    // mirrors is taken for its turn alone).
    int ClockwiseTurns() const { return m_turns; }

    // A packet source over the stream, a demuxer of its own. Null, with `error` set, when the
    // file cannot be opened again.
    std::unique_ptr<PacketSource> OpenPackets(std::string& error) const;

private:
    LavfContainer() = default;

    std::string m_path;
    Family m_kind = Family::IsoMedia;
    std::unique_ptr<Demuxer> m_demux;  // keeps the stream's parameters
    std::shared_ptr<SampleTable> m_table = std::make_shared<SampleTable>();
    std::vector<int64_t> m_times;  // the presented pictures' presentation times, ascending
    StreamTiming m_timing;
    int m_turns = 0;
    CountSource m_countSource = CountSource::DemuxPass;
};

}  // namespace media::lavf
