#include "media/dv/dv_packet_source.h"

namespace media::dv {

std::unique_ptr<DvPacketSource> DvPacketSource::Open(std::shared_ptr<const DvStream> stream, std::string& error)
{
    auto file = DvFile::Open(stream->path, error);
    if (!file)
        return nullptr;
    ParametersPtr par(avcodec_parameters_alloc());
    if (!par) {
        error = "out of memory";
        return nullptr;
    }
    const AVDVProfile& profile = *stream->profile;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_DVVIDEO;
    par->width = profile.width;
    par->height = profile.height;
    par->format = profile.pix_fmt;
    par->sample_aspect_ratio = stream->sampleAspect;
    return std::unique_ptr<DvPacketSource>(new DvPacketSource(std::move(stream), std::move(file), std::move(par)));
}

DvPacketSource::DvPacketSource(std::shared_ptr<const DvStream> stream, std::unique_ptr<DvFile> file,
                               ParametersPtr parameters)
    : m_stream(std::move(stream)), m_file(std::move(file)), m_parameters(std::move(parameters))
{
}

bool DvPacketSource::Read(AVPacket* packet, int64_t& chunk, std::string& error)
{
    if (m_next >= m_stream->frames)
        return false;
    const int size = m_stream->profile->frame_size;
    av_packet_unref(packet);
    const int rc = av_new_packet(packet, size);
    if (rc < 0) {
        error = DescribeError("reading frame " + std::to_string(m_next), rc);
        return false;
    }
    const int64_t offset = m_next * size;
    size_t got = 0;
    if (!m_file->ReadAt(offset, {packet->data, static_cast<size_t>(size)}, got, error) ||
        got < static_cast<size_t>(size)) {
        if (error.empty())
            error = "the file ends inside frame " + std::to_string(m_next) + " (it was cut short since it was opened)";
        av_packet_unref(packet);
        return false;
    }
    Check(*packet);
    packet->pts = packet->dts = m_next;
    packet->duration = 1;
    packet->pos = offset;
    packet->flags |= AV_PKT_FLAG_KEY;
    chunk = m_next++;
    return true;
}

void DvPacketSource::Check(AVPacket& packet) const
{
    // A dropout on tape or a block of something else where a frame should begin: its header
    // may name another profile, which the decoder would follow to a picture of another size (or
    // none), a wrong picture under the frame's name. Named as the first frame, it decodes at the
    // stream's size, the decoder concealing what it cannot read; flagged, it counts as damaged.
    const std::span<const uint8_t> bytes(packet.data, static_cast<size_t>(packet.size));
    const AVDVProfile* own = av_dv_frame_profile(nullptr, packet.data, DV_PROFILE_BYTES);
    if (own == m_stream->profile && IsFrameHeader(bytes))
        return;
    if (own != m_stream->profile)
        for (size_t i = 0; i < std::size(kProfileBytes); ++i)
            packet.data[kProfileBytes[i]] = m_stream->profileBytes[i];
    packet.flags |= AV_PKT_FLAG_CORRUPT;
}

bool DvPacketSource::SeekTo(int64_t chunk, bool /*anyEntry*/)
{
    // Every frame is a keyframe and lies where its number says.
    if (chunk < 0 || chunk >= m_stream->frames)
        return false;
    m_next = chunk;
    return true;
}

bool DvPacketSource::Rewind(std::string& /*error*/)
{
    m_next = 0;
    return true;
}

std::unique_ptr<PacketSource> DvPacketSource::Clone(std::string& error) const { return Open(m_stream, error); }

}  // namespace media::dv
