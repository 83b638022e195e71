#include "media/lavf/lavf_packet_source.h"

#include <algorithm>

namespace media::lavf {

std::unique_ptr<LavfPacketSource> LavfPacketSource::Open(const std::string& path, Family family,
                                                         std::shared_ptr<const SampleTable> table,
                                                         std::string& error)
{
    std::unique_ptr<LavfPacketSource> source(new LavfPacketSource(path, family, std::move(table)));
    if (!source->Rewind(error))
        return nullptr;
    return source;
}

const AVCodecParameters& LavfPacketSource::Parameters() const { return *m_demux->Stream()->codecpar; }

AVRational LavfPacketSource::TimeBase() const { return m_demux->Stream()->time_base; }

bool LavfPacketSource::Read(AVPacket* packet, int64_t& chunk, std::string& error)
{
    if (!m_demux->Read(*m_table, packet, chunk, error))
        return false;
    // A hidden picture is still decoded and put out: the frame numbers leave it out, so that
    // the decoder's own order of pictures stays whole.
    packet->flags &= ~AV_PKT_FLAG_DISCARD;
    return true;
}

bool LavfPacketSource::SeekTo(int64_t chunk, bool /*anyEntry*/)
{
    // Decoding can start only at a keyframe of the table.
    const auto& keys = m_table->Keyframes();
    auto it = std::upper_bound(keys.begin(), keys.end(), chunk);
    if (it == keys.begin())
        return false;
    if (m_demux->SeekTo(*m_table, *std::prev(it)) >= 0)
        return true;
    // The seek may have moved the demuxer before it failed (it read the packet it landed at):
    // back to the start, where the caller takes a source that has read nothing to stand.
    std::string ignored;
    Rewind(ignored);
    return false;
}

bool LavfPacketSource::Rewind(std::string& error)
{
    // A freshly opened demuxer stands at the first packet. The mov demuxer seeks there by its
    // index; the others (the Matroska one, whose index may know no keyframe there yet) are
    // opened anew.
    if (m_demux && m_demux->Kind() == Family::IsoMedia && m_demux->SeekTo(*m_table, 0) == 0)
        return true;
    auto demux = Demuxer::Open(m_path, m_family, error);
    if (!demux)
        return false;
    m_demux = std::move(demux);
    return true;
}

std::unique_ptr<PacketSource> LavfPacketSource::Clone(std::string& error) const
{
    return Open(m_path, m_family, m_table, error);
}

}  // namespace media::lavf
