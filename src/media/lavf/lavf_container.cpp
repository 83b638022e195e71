#include "media/lavf/lavf_container.h"

#include "media/lavf/index_table.h"
#include "media/lavf/lavf_packet_source.h"

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>

namespace media::lavf {

namespace {

// The quarter turns the ffmpeg command line's automatic rotation makes of a display matrix:
// the matrix's angle is counter-clockwise, the picture is turned back by it.
int TurnsOf(const AVStream& st)
{
    const uint8_t* matrix = av_stream_get_side_data(&st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    double theta = -std::round(av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix)));
    if (std::isnan(theta))
        return 0;
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);  // 0 <= theta < 360
    for (int turns = 1; turns < 4; ++turns)
        if (std::fabs(theta - 90.0 * turns) < 1.0)
            return turns;
    return 0;
}

// The samples of the mov demuxer's index (its sample tables after the edit list) that are
// presented.
int64_t PresentedInIndex(AVStream& st)
{
    const int entries = avformat_index_get_entries_count(&st);
    int64_t presented = 0;
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(&st, i);
        presented += e && !(e->flags & AVINDEX_DISCARD_FRAME) ? 1 : 0;
    }
    return presented;
}

}  // namespace

std::unique_ptr<LavfContainer> LavfContainer::Open(const std::string& path, std::string& error,
                                                   bool* notOurs)
{
    std::unique_ptr<LavfContainer> c(new LavfContainer);
    c->m_path = path;
    c->m_demux = Demuxer::Open(path, error, notOurs);
    if (!c->m_demux)
        return nullptr;
    c->m_kind = c->m_demux->Kind();
    const AVCodecParameters& par = c->Parameters();
    if (par.width <= 0 || par.height <= 0) {
        error = path + ": the video stream states no picture size";
        return nullptr;
    }
    // The table from the container's index (an MP4's boxes, a Matroska file's block headers),
    // reading none of the pictures; the demuxer's pass over every packet where it cannot be sure.
    const bool indexed = ReadIndexTable(path, c->m_kind, *c->m_demux->Stream(), *c->m_table);
    // What the MP4's sample tables count, before the pass adds what fragments hold.
    const int64_t tabled = c->m_kind == Family::IsoMedia ? PresentedInIndex(*c->m_demux->Stream()) : -1;
    std::string problem;
    if (!indexed && !c->m_demux->ReadTable(*c->m_table, problem)) {
        error = problem;
        return nullptr;
    }
    if (c->m_table->Size() == 0) {
        error = path + ": the video stream holds no frames";
        return nullptr;
    }
    if (c->m_table->LeadingHidden() < 0) {
        error = path + ": its edit list presents the pictures in an order this program cannot follow";
        return nullptr;
    }
    c->m_countSource = tabled == c->m_table->Presented() ? CountSource::SampleTable : CountSource::DemuxPass;
    // The last picture presented lasts as long as the container says its sample does.
    int64_t lastPts = INT64_MIN, lastDuration = 0;
    for (const Sample& s : c->m_table->Samples()) {
        if (!s.hidden && s.pts != AV_NOPTS_VALUE && s.pts > lastPts) {
            lastPts = s.pts;
            lastDuration = s.duration;
        }
    }
    const AVStream& st = *c->m_demux->Stream();
    c->m_turns = TurnsOf(st);
    c->m_times = c->m_table->PresentationTimes();
    c->m_timing = ClassifyTiming(c->m_times, st.time_base, st.r_frame_rate, lastDuration);
    return c;
}

std::unique_ptr<PacketSource> LavfContainer::OpenPackets(std::string& error) const
{
    return LavfPacketSource::Open(m_path, m_table, error);
}

}  // namespace media::lavf
