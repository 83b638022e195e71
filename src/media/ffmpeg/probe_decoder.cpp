#include "media/ffmpeg/probe_decoder.h"

#include <algorithm>

namespace media {

namespace {

// Packets a decoder may take before its headers have told it the picture size: a stream opens
// with them (extradata, or the first packet); a few more cover a start on pictures that
// reference ones before it.
constexpr int kSizePackets = 32;
// Failed receives from one drain after which the decoder is left for the next packet.
constexpr int kMaxReceiveErrors = 64;

}  // namespace

std::unique_ptr<ProbeDecoder> ProbeDecoder::Open(const AVCodecParameters& par, std::string& error)
{
    CaptureLibraryLog();
    const AVCodec* codec = avcodec_find_decoder(par.codec_id);
    if (!codec) {
        error = std::string("no decoder for the codec ") + avcodec_get_name(par.codec_id);
        return nullptr;
    }
    std::unique_ptr<ProbeDecoder> d(new ProbeDecoder);
    d->m_codec.reset(avcodec_alloc_context3(codec));
    d->m_frame.reset(av_frame_alloc());
    if (!d->m_codec || !d->m_frame) {
        error = "out of memory";
        return nullptr;
    }
    int rc = avcodec_parameters_to_context(d->m_codec.get(), &par);
    if (rc >= 0) {
        d->m_codec->thread_count = 1;
        rc = avcodec_open2(d->m_codec.get(), codec, nullptr);
    }
    if (rc < 0) {
        error = DescribeError(std::string("cannot open the ") + codec->name + " decoder", rc);
        return nullptr;
    }
    return d;
}

void ProbeDecoder::Decode(AVPacket* packet, int64_t tag)
{
    if (packet->size <= 0)
        return;
    packet->pts = tag;
    packet->dts = tag;
    int rc = avcodec_send_packet(m_codec.get(), packet);
    if (rc == AVERROR(EAGAIN)) {
        Receive();
        rc = avcodec_send_packet(m_codec.get(), packet);
    }
    // A packet the decoder refuses makes no picture: nothing more to know of it.
    av_packet_unref(packet);
    Receive();
}

void ProbeDecoder::Finish()
{
    avcodec_send_packet(m_codec.get(), nullptr);
    Receive();
}

void ProbeDecoder::Receive()
{
    for (int errors = 0; errors <= kMaxReceiveErrors;) {
        const int rc = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        if (rc < 0) {
            ++errors;
            continue;
        }
        // The decoder hands a packet's timestamp on to its picture; one without carries on
        // from the picture before it.
        int64_t tag = m_frame->pts;
        if (tag == AV_NOPTS_VALUE)
            tag = m_tags.empty() ? 0 : m_tags.back() + 1;
        if (m_tags.empty()) {
            m_width = m_frame->width;
            m_height = m_frame->height;
            m_first = RefFrame(m_frame.get());
        }
        m_tags.push_back(tag);
        av_frame_unref(m_frame.get());
    }
}

bool ProbeDecoder::MadePictureOf(int64_t tag) const
{
    return std::find(m_tags.begin(), m_tags.end(), tag) != m_tags.end();
}

int ProbeDecoder::Width() const { return m_width > 0 && m_height > 0 ? m_width : m_codec->width; }

int ProbeDecoder::Height() const { return m_width > 0 && m_height > 0 ? m_height : m_codec->height; }

bool PictureSizeFromPackets(const AVCodecParameters& par, const ReadTaggedPacket& read, int& width, int& height)
{
    std::string ignored;
    auto decoder = ProbeDecoder::Open(par, ignored);
    PacketPtr packet(av_packet_alloc());
    if (!decoder || !packet)
        return false;
    const auto known = [&] { return decoder->Width() > 0 && decoder->Height() > 0; };
    int64_t tag = 0;
    for (int sent = 0; !known() && sent < kSizePackets && read(packet.get(), tag); ++sent)
        decoder->Decode(packet.get(), tag);
    if (!known())
        decoder->Finish();
    if (!known())
        return false;
    width = decoder->Width();
    height = decoder->Height();
    return true;
}

bool MakesPictureOf(const AVCodecParameters& par, const ReadTaggedPacket& read, int64_t tag)
{
    std::string ignored;
    auto decoder = ProbeDecoder::Open(par, ignored);
    PacketPtr packet(av_packet_alloc());
    if (!decoder || !packet)
        return false;
    int64_t got = 0;
    while (read(packet.get(), got))
        decoder->Decode(packet.get(), got);
    decoder->Finish();
    return decoder->MadePictureOf(tag);
}

int64_t ProbeStart(const std::vector<int64_t>& keyframes, int64_t chunk)
{
    auto after = std::upper_bound(keyframes.begin(), keyframes.end(), chunk);
    const auto before = after - keyframes.begin();  // keyframes at or before the chunk
    return before >= 2 ? keyframes[static_cast<size_t>(before - 2)] : 0;
}

}  // namespace media
