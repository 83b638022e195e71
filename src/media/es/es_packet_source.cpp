#include "media/es/es_packet_source.h"

#include <algorithm>
#include <cstring>

namespace media::es {

std::unique_ptr<EsPacketSource> EsPacketSource::Open(std::shared_ptr<const IndexedStream> stream,
                                                     std::string& error)
{
    std::unique_ptr<PayloadWalker> walker = stream->makeWalker(error);
    if (!walker)
        return nullptr;
    std::unique_ptr<EsPacketSource> source(new EsPacketSource(std::move(stream), std::move(walker)));
    if (!source->SeekTo(0, true)) {
        error = "cannot read the file";
        return nullptr;
    }
    return source;
}

bool EsPacketSource::Read(AVPacket* packet, int64_t& chunk, std::string& error)
{
    const std::vector<IndexedPicture>& pictures = m_stream->index.pictures;
    if (m_next >= static_cast<int64_t>(pictures.size()))
        return false;
    const IndexedPicture& picture = pictures[static_cast<size_t>(m_next)];
    const int64_t size = picture.end - picture.es;
    if (size <= 0 || size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) {
        error = "a picture of impossible size";
        return false;
    }
    av_packet_unref(packet);
    if (av_new_packet(packet, static_cast<int>(size)) < 0) {
        error = "out of memory";
        return false;
    }
    int64_t filled = 0;
    while (filled < size) {
        if (!m_havePiece || m_used >= m_piece.data.size()) {
            m_havePiece = m_walker->Next(m_piece, error);
            m_used = 0;
            if (!m_havePiece)
                break;
        }
        const int64_t cursor = picture.es + filled;
        const int64_t pieceAt = m_piece.es + static_cast<int64_t>(m_used);
        const int64_t pieceEnd = m_piece.es + static_cast<int64_t>(m_piece.data.size());
        if (pieceEnd <= cursor) {  // bytes before the picture (or of pictures left out)
            m_used = m_piece.data.size();
            continue;
        }
        const int64_t from = std::max(cursor, pieceAt);
        const size_t n = static_cast<size_t>(std::min(pieceEnd, picture.end) - from);
        std::memcpy(packet->data + filled, m_piece.data.data() + (from - m_piece.es), n);
        filled += static_cast<int64_t>(n);
        m_used = static_cast<size_t>(from - m_piece.es) + n;
    }
    if (filled == 0) {
        av_packet_unref(packet);
        return false;
    }
    if (filled < size) {
        // The file ends inside the picture (or cannot be read further): what there is of it.
        av_shrink_packet(packet, static_cast<int>(filled));
        packet->flags |= AV_PKT_FLAG_CORRUPT;
    }
    if (picture.key)
        packet->flags |= AV_PKT_FLAG_KEY;
    chunk = m_next++;
    return true;
}

bool EsPacketSource::SeekTo(int64_t chunk, bool /*anyEntry*/)
{
    const std::vector<IndexedPicture>& pictures = m_stream->index.pictures;
    if (chunk < 0 || chunk >= static_cast<int64_t>(pictures.size()))
        return false;
    // Every picture's unit is known: any picture is a place to start reading at.
    if (!m_walker->Seek(pictures[static_cast<size_t>(chunk)].unit))
        return false;
    m_next = chunk;
    m_havePiece = false;
    m_used = 0;
    return true;
}

bool EsPacketSource::Rewind(std::string& error)
{
    if (SeekTo(0, true))
        return true;
    error = "cannot read the file";
    return false;
}

std::unique_ptr<PacketSource> EsPacketSource::Clone(std::string& error) const
{
    return Open(m_stream, error);
}

int64_t EsPacketSource::LeadingPictures(int64_t keyframe) const
{
    const std::vector<IndexedPicture>& pictures = m_stream->index.pictures;
    const std::vector<int64_t>& keys = m_stream->keyframes;
    if (keyframe < 0 || keyframe >= static_cast<int64_t>(pictures.size()))
        return -1;
    const auto next = std::upper_bound(keys.begin(), keys.end(), keyframe);
    const int64_t end = next == keys.end() ? static_cast<int64_t>(pictures.size()) : *next;
    const int64_t keyTime = pictures[static_cast<size_t>(keyframe)].pts;
    if (keyTime == kNoTime)
        return -1;
    int64_t leading = 0;
    for (int64_t i = keyframe + 1; i < end; ++i) {
        const int64_t t = pictures[static_cast<size_t>(i)].pts;
        if (t == kNoTime)
            return -1;
        // 33-bit times that may wrap within the stretch: the nearer way round.
        constexpr int64_t kWrap = int64_t{1} << 33;
        int64_t d = (t - keyTime) % kWrap;
        if (d < -kWrap / 2)
            d += kWrap;
        else if (d >= kWrap / 2)
            d -= kWrap;
        leading += d < 0 ? 1 : 0;
    }
    return leading;
}

}  // namespace media::es
