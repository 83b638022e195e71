#include "media/lavf/demuxer.h"

#include "media/ffmpeg/format_reading.h"

#include <algorithm>

namespace media::lavf {

std::unique_ptr<Demuxer> Demuxer::Open(const std::string& path, Family family, std::string& error)
{
    CaptureLibraryLog();
    const AVInputFormat* format = av_find_input_format(family == Family::Matroska ? "matroska" : "mov");
    if (!format) {
        error = "libavformat has no demuxer for this kind of file";
        return nullptr;
    }
    OpenedFormat opened;
    if (const int rc = OpenFormat(path, format, opened); rc < 0) {
        // An MP4 is written data first and its index (the moov box) last: a recording that was
        // never finished has none, and nothing says where its frames are.
        if (family == Family::IsoMedia && LastLibraryMessage().find("moov atom not found") != std::string::npos)
            error = "its index (the moov box) was never written, as when a recording is not finished: "
                    "the frames cannot be found";
        else
            error = DescribeError("cannot open " + path, rc);
        return nullptr;
    }
    if (!opened.video) {
        error = path + " holds no video stream";
        return nullptr;
    }
    std::unique_ptr<Demuxer> d(new Demuxer);
    d->m_format = std::move(opened.context);
    d->m_stream = opened.video;
    d->m_family = family;
    return d;
}

bool Demuxer::ReadTable(SampleTable& table, const OpenControl& control, std::string& error)
{
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        error = "out of memory";
        return false;
    }
    // How far the pass has come: the packets' places in the file (-1 where the demuxer knows
    // none), against its size.
    PassReport report(control, avio_size(m_format->pb));
    int64_t reached = 0;
    while (ReadStreamPacket(*m_format, m_stream->index, packet.get(), error)) {
        table.Add(*packet);
        reached = std::max(reached, packet->pos);
        if (!report.At(reached)) {
            error = kOpenCancelled;
            return false;
        }
    }
    table.Finish();
    return table.Size() > 0 || error.empty();
}

bool Demuxer::Read(const SampleTable& table, AVPacket* packet, int64_t& chunk, std::string& error)
{
    while (ReadStreamPacket(*m_format, m_stream->index, packet, error)) {
        // Packets follow the table's order; after a seek the first one is looked up.
        const int64_t next = m_lastChunk + 1;
        chunk = -1;
        if (m_lastChunk >= 0 && next < table.Size()) {
            const Sample& s = table.Samples()[static_cast<size_t>(next)];
            if (s.pos == packet->pos && s.pts == packet->pts && s.dts == packet->dts)
                chunk = next;
        }
        if (chunk < 0)
            chunk = table.ChunkOf(*packet);
        if (chunk < 0)
            continue;  // not a sample of the table (read past where the table's pass ended)
        m_lastChunk = chunk;
        return true;
    }
    return false;
}

bool Demuxer::SeekTo(const SampleTable& table, int64_t chunk)
{
    if (chunk < 0 || chunk >= table.Size())
        return false;
    // The mov demuxer looks the time up in its own index, which holds one entry a sample in the
    // table's order, its decode time (before the shift it gives the packets' times), and then
    // takes the keyframe only if that keyframe's presentation time is not after the time asked
    // for: the time to ask for is the keyframe's presentation time on the index's scale. The
    // Matroska demuxer seeks by presentation time.
    const Sample& s = table.Samples()[static_cast<size_t>(chunk)];
    int64_t stamp = AV_NOPTS_VALUE;
    if (m_family == Family::Matroska) {
        stamp = s.pts;
    } else if (avformat_index_get_entries_count(m_stream) == table.Size() && s.pts != AV_NOPTS_VALUE &&
               s.dts != AV_NOPTS_VALUE) {
        if (const AVIndexEntry* e = avformat_index_get_entry(m_stream, static_cast<int>(chunk)))
            stamp = e->timestamp + (s.pts - s.dts);
    }
    if (stamp == AV_NOPTS_VALUE)
        return false;
    if (av_seek_frame(m_format.get(), m_stream->index, stamp, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    m_lastChunk = -1;
    return true;
}

}  // namespace media::lavf
