#include "media/avi/avi_packet_source.h"

namespace media::avi {

std::unique_ptr<AviPacketSource> AviPacketSource::Open(const AviStreamPlace& place, std::string& error)
{
    std::unique_ptr<AviPacketSource> source(new AviPacketSource(place));
    if (!source->OpenFile(error))
        return nullptr;
    return source;
}

bool AviPacketSource::OpenFile(std::string& error)
{
    // Made aside and put in place whole, so that a failure leaves the source as it was.
    auto demux = Demuxer::Open(m_place.path, m_place.header.get(), error, true);
    if (!demux)
        return false;
    const size_t stream = static_cast<size_t>(demux->StreamIndex());
    int64_t chunks = -1;
    if (m_place.countedChunks >= 0)
        chunks = m_place.countedChunks;
    else if (demux->HasFileIndex() && m_place.header && stream < m_place.header->indexChunks.size())
        chunks = m_place.header->indexChunks[stream];
    auto mapped = MappedChunks::Open(m_place.path, *demux, m_place.width, m_place.height);
    m_mapped.reset();
    m_demux = std::move(demux);
    m_mapped = std::move(mapped);
    m_chunkCount = chunks;
    return true;
}

const AVCodecParameters& AviPacketSource::Parameters() const { return *m_demux->Stream()->codecpar; }

AVRational AviPacketSource::TimeBase() const { return m_demux->Stream()->time_base; }

bool AviPacketSource::Read(AVPacket* packet, int64_t& chunk, std::string& error)
{
    return m_demux->Read(packet, chunk, error);
}

bool AviPacketSource::SeekTo(int64_t chunk, bool anyEntry) { return m_demux->SeekTo(chunk, anyEntry); }

bool AviPacketSource::Rewind(std::string& error)
{
    // A demuxer that cannot seek to its first chunk is opened anew (with the map over it).
    return m_demux->SeekToStart() || OpenFile(error);
}

AVPixelFormat AviPacketSource::StoredFormat() const
{
    return m_mapped ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_NONE;
}

bool AviPacketSource::StoredPicture(int64_t chunk, FramePtr& picture) const
{
    return m_mapped && m_mapped->Picture(chunk, picture);
}

std::unique_ptr<PacketSource> AviPacketSource::Clone(std::string& error) const
{
    return Open(m_place, error);
}

}  // namespace media::avi
