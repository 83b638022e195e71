// An MP4/QuickTime, Matroska/WebM, MXF or ASF file opened for its first video stream: the
// stream's sample table (read from the container's index, an MP4's boxes or a Matroska file's
// block headers, stepping over the pictures; one demuxer pass over the file's packets where the
// index cannot be followed, and for MXF and ASF), what it says of the stream, and packet sources
// over it. A few packets are
// decoded: those that tell a size the container leaves to the codec, and those up to a last
// sample cut short.
#pragma once

#include "media/hdr_facts.h"
#include "media/lavf/demuxer.h"
#include "media/lavf/sample_table.h"
#include "media/lavf/stream_timing.h"
#include "media/opened_video.h"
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
                  // only), or the demuxer's packets (an MP4 whose tables and data disagree, an
                  // MXF or ASF file)
};

class LavfContainer {
public:
    // Opens the first video stream of the file at `path`, of the family `family`. Null, with
    // `error` set, when the file cannot be read, holds no video stream or no usable picture
    // size, or no sample of it can be read, or `control` cancelled its pass (kOpenCancelled). A
    // few packets are decoded when the container leaves the picture size to the codec's headers
    // (taken from the first packets) or the file ends inside its last sample (a frame only if the
    // decoder makes a picture of it).
    static std::unique_ptr<LavfContainer> Open(const std::string& path, Family family, std::string& error,
                                               const OpenControl& control = {});

    Family Kind() const { return m_kind; }
    const std::string& Path() const { return m_path; }
    // The index of the video stream among the file's streams (libavformat's numbering).
    int StreamIndex() const { return m_demux->Stream()->index; }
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
    // Whether that ratio is the container's own (not the codec headers').
    bool SampleAspectFromContainer() const { return m_demux->Stream()->sample_aspect_ratio.num > 0; }
    // Frames a straight decode presents (the samples no edit list hides).
    int64_t Frames() const { return m_table->Presented(); }
    CountSource FramesFrom() const { return m_countSource; }
    // When the frames are presented: constant or variable rate, the rate, the duration.
    const StreamTiming& Timing() const { return m_timing; }
    // The presentation times of the presented pictures, ascending (the table's, sorted once).
    const std::vector<int64_t>& PresentationTimes() const { return m_times; }

    // The start timecode the file states, as libavformat gives it ("HH:MM:SS:FF", ';' or '.'
    // before the frames for a drop-frame count): the video stream's (an MP4's or QuickTime's
    // timecode track) or the file's (an MXF file's timecode component); "" when it states none.
    std::string TimecodeTag() const;

    // What the container states of the stream's high dynamic range (libavformat's stream side
    // data: an MP4's mdcv, clli and dvcC boxes, a Matroska track's mastering metadata and block
    // addition mapping); empty where it states none.
    HdrFacts StatedHdr() const;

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
