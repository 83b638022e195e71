#include "media/lavf/demuxer.h"

#include "media/ffmpeg/format_reading.h"
#include "media/lavf/key_samples.h"

#include <algorithm>

namespace media::lavf {

namespace {

const char* DemuxerName(Family family)
{
    switch (family) {
    case Family::IsoMedia: return "mov";
    case Family::Matroska: return "matroska";
    case Family::Mxf: return "mxf";
    case Family::Asf: return "asf";
    }
    return "mov";
}

}  // namespace

std::unique_ptr<Demuxer> Demuxer::Open(const std::string& path, Family family, std::string& error)
{
    CaptureLibraryLog();
    const AVInputFormat* format = av_find_input_format(DemuxerName(family));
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
    d->m_landed.reset(av_packet_alloc());
    if (!d->m_landed) {
        error = "out of memory";
        return nullptr;
    }
    return d;
}

bool Demuxer::ReadPacket(AVPacket* packet, std::string& error)
{
    if (!ReadStreamPacket(*m_format, m_stream->index, packet, error))
        return false;
    if (m_family == Family::Mxf && StartsDecoding(*m_stream->codecpar, packet->data, static_cast<size_t>(packet->size)))
        packet->flags |= AV_PKT_FLAG_KEY;
    return true;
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
    while (ReadPacket(packet.get(), error)) {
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
    if (m_landedChunk >= 0) {
        av_packet_unref(packet);
        av_packet_move_ref(packet, m_landed.get());
        chunk = m_lastChunk = m_landedChunk;
        m_landedChunk = -1;
        return true;
    }
    while (ReadPacket(packet, error)) {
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

int64_t Demuxer::SeekStamp(const SampleTable& table, int64_t chunk) const
{
    const std::vector<Sample>& samples = table.Samples();
    const Sample& s = samples[static_cast<size_t>(chunk)];
    switch (m_family) {
    case Family::IsoMedia:
        // The mov demuxer looks the time up in its own index, which holds one entry a sample in
        // the table's order, its decode time (before the shift it gives the packets' times), and
        // then takes the keyframe only if that keyframe's presentation time is not after the
        // time asked for: the time to ask for is the keyframe's presentation time on the
        // index's scale.
        if (avformat_index_get_entries_count(m_stream) == table.Size() && s.pts != AV_NOPTS_VALUE &&
            s.dts != AV_NOPTS_VALUE) {
            if (const AVIndexEntry* e = avformat_index_get_entry(m_stream, static_cast<int>(chunk)))
                return e->timestamp + (s.pts - s.dts);
        }
        return AV_NOPTS_VALUE;
    case Family::Matroska:
        return s.pts;
    case Family::Mxf:
        // The keyframe's presentation time, in edit units; where the index table gives no
        // times (edit units of one constant size, stored in the order they are presented) the
        // sample's place is its edit unit. (A keyframe whose index entry presents it past the
        // stream's end has no time either: asked for by its place, the seek lands at an earlier
        // keyframe.)
        return s.pts != AV_NOPTS_VALUE ? s.pts : chunk;
    case Family::Asf: {
        // The simple index names a keyframe a second: asking for the keyframe's own time lands
        // up to a second and a group of pictures before it. Any time before the next keyframe
        // lands no later than this one, and the latest such time lands nearest to it.
        if (s.time == AV_NOPTS_VALUE)
            return AV_NOPTS_VALUE;
        const std::vector<int64_t>& keys = table.Keyframes();
        const auto next = std::upper_bound(keys.begin(), keys.end(), chunk);
        if (next == keys.end()) {
            int64_t last = s.time;
            for (size_t i = static_cast<size_t>(chunk); i < samples.size(); ++i)
                last = std::max(last, samples[i].time);
            return last;
        }
        const int64_t nextTime = samples[static_cast<size_t>(*next)].time;
        return nextTime != AV_NOPTS_VALUE && nextTime > s.time ? nextTime - 1 : s.time;
    }
    }
    return AV_NOPTS_VALUE;
}

int64_t Demuxer::SeekTo(const SampleTable& table, int64_t chunk)
{
    m_lastChunk = -1;
    m_landedChunk = -1;
    av_packet_unref(m_landed.get());
    if (chunk < 0 || chunk >= table.Size())
        return -1;
    const int64_t stamp = SeekStamp(table, chunk);
    if (stamp == AV_NOPTS_VALUE)
        return -1;
    if (av_seek_frame(m_format.get(), m_stream->index, stamp, AVSEEK_FLAG_BACKWARD) < 0)
        return -1;
    // Where the seek landed: the first packet, which must be a sample of the table (the same
    // place and times as the pass read) and a keyframe. Anything else (an MXF file without an
    // index table, whose seek guesses a byte position) is no place to start decoding.
    std::string error;
    if (!ReadPacket(m_landed.get(), error))
        return -1;
    const int64_t landed = table.ChunkOf(*m_landed);
    if (landed < 0 || !table.Samples()[static_cast<size_t>(landed)].key) {
        av_packet_unref(m_landed.get());
        return -1;
    }
    // A keyframe past `chunk` is handed out as it is: the caller sees where the seek landed.
    m_landedChunk = landed;
    return landed;
}

}  // namespace media::lavf
