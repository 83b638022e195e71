// The engine's keyframes-only decoding: where each keyframe's picture is displayed, and its
// picture decoded from its packet alone (frame_engine.h).
#include "media/decode/frame_engine.h"
#include "media/ffmpeg/start_codes.h"

#include <algorithm>

namespace media::decode {

namespace {

// Errors from one drain of the decoder after which it is left for the next packet.
constexpr int kMaxReceiveErrors = 64;

}  // namespace

std::vector<KeyframePlace> FrameEngine::PlaceKeyframes(uint32_t first, uint32_t last)
{
    std::vector<KeyframePlace> places;
    if (!m_source->HasIndex() || first > last)
        return places;
    const int64_t lastFrame = std::min<int64_t>(last, int64_t{m_setup.length} - 1);
    for (size_t n = 0; n < m_keyframes.size(); ++n) {
        const int64_t key = m_keyframes[n];
        // The stretch's frames (its chunks less the pictures an edit list hides) may hold one of
        // the range only if they reach into it.
        const int64_t end = n + 1 < m_keyframes.size() ? m_keyframes[n + 1] : std::numeric_limits<int64_t>::max();
        if (key - m_hidden > lastFrame)
            break;
        if (end != std::numeric_limits<int64_t>::max() && end - m_hidden <= int64_t{first})
            continue;
        const int64_t leading = LeadingOf(n);
        if (leading < 0)
            continue;
        const int64_t frame = key + leading - m_hidden;
        if (frame >= int64_t{first} && frame <= lastFrame)
            places.push_back({key, static_cast<uint32_t>(frame)});
    }
    return places;
}

int64_t FrameEngine::LeadingOf(size_t n)
{
    if (!m_reorder)
        return 0;
    int64_t& known = m_leading[n];
    if (known != -2)
        return known;
    const int64_t key = m_keyframes[n];
    const int64_t end = n + 1 < m_keyframes.size() ? m_keyframes[n + 1]
                        : m_totalChunks > key       ? m_totalChunks
                                                    : std::numeric_limits<int64_t>::max();
    int64_t leading = m_source->LeadingPictures(key);
    if (leading < 0) {
        const int64_t ordinal = m_sync.Ordinal(key);
        if (ordinal >= 0 && static_cast<size_t>(ordinal) < m_gops.size() &&
            m_gops[static_cast<size_t>(ordinal)] == GopState::Closed)
            leading = 0;
    }
    if (leading < 0)
        leading = LeadingByPictureTypes(key, end);
    if (leading < 0)
        leading = LeadingByDecoding(key, end);
    if (leading >= end - key)
        leading = -1;  // more than the stretch holds: the stream is not as it seems
    known = leading;
    return known;
}

int64_t FrameEngine::LeadingByPictureTypes(int64_t key, int64_t end)
{
    const AVCodecID codec = m_codec->codec_id;
    if (codec != AV_CODEC_ID_MPEG1VIDEO && codec != AV_CODEC_ID_MPEG2VIDEO && codec != AV_CODEC_ID_MPEG4)
        return -1;
    if (m_keys.active)
        EndKeyframes();
    // The source moves: the next fetch positions it anew.
    m_pos.placed = false;
    m_fresh = false;
    std::string ignored;
    if (key > 0 ? !m_source->SeekTo(key, false) : !m_source->Rewind(ignored))
        return -1;
    // The packets are read, not decoded: the B pictures that follow the keyframe in decode
    // order up to the next other picture are displayed before it.
    int64_t leading = 0;
    for (bool keyRead = false;;) {
        int64_t chunk = 0;
        std::string readError;
        if (!m_source->Read(m_packet.get(), chunk, readError))
            return keyRead && readError.empty() ? leading : -1;
        ++m_stats.packets;
        // 0: a null chunk, or no picture header to read.
        const char type =
            m_packet->size > 0
                ? LeafBPictureType(codec, m_packet->data, static_cast<size_t>(m_packet->size)).value_or(0)
                : 0;
        av_packet_unref(m_packet.get());
        if (chunk < key)
            continue;
        if (!keyRead) {
            if (chunk != key || type != 'I')
                return -1;
            keyRead = true;
            continue;
        }
        if (chunk >= end)
            return leading;
        if (type == 0)
            return -1;
        if (type != 'B')
            return leading;
        ++leading;
    }
}

int64_t FrameEngine::LeadingByDecoding(int64_t key, int64_t end)
{
    // Decoded anew from a seek, so that the keyframe's picture is seen coming out.
    m_pos.placed = false;
    m_placeTag = key;
    m_placedAt = -1;
    const int64_t lastFrame = std::min<int64_t>(end, int64_t{m_setup.length} + m_hidden) - 1 - m_hidden;
    for (int64_t frame = std::max<int64_t>(key - m_hidden, 0); frame <= lastFrame && m_placedAt < 0; ++frame) {
        const AVFrame* picture = nullptr;
        if (!Fetch(static_cast<uint32_t>(frame), picture))
            break;
    }
    m_placeTag = -1;
    return m_placedAt >= key ? m_placedAt - key : -1;
}

void FrameEngine::BeginKeyframes(std::vector<int64_t> chunks)
{
    if (m_pos.placed || !m_fresh)
        avcodec_flush_buffers(m_codec.get());
    m_pos = DecodePosition{};
    m_ready.clear();
    m_flagged.clear();
    m_lastPicture.reset();
    m_codec->skip_frame = AVDISCARD_DEFAULT;
    m_keys = KeyframeRun{};
    m_keys.active = true;
    m_keys.chunks = std::move(chunks);
    m_keys.nextRead = m_fresh ? 0 : -1;
}

void FrameEngine::EndKeyframes()
{
    if (!m_keys.active)
        return;
    m_keys = KeyframeRun{};
    m_flagged.clear();
    avcodec_flush_buffers(m_codec.get());
    m_pos.placed = false;
}

bool FrameEngine::FetchKeyframe(int64_t chunk, FramePtr& picture)
{
    if (!m_keys.active) {
        m_error = "no run of keyframes under way";
        return false;
    }
    const int64_t frame = chunk - m_hidden;
    for (;;) {
        // Pictures come out in the order their packets went in: those of earlier chunks are
        // keyframes passed by.
        while (!m_keys.out.empty() && m_keys.out.front().first < chunk)
            m_keys.out.pop_front();
        if (!m_keys.out.empty() && m_keys.out.front().first == chunk) {
            picture = std::move(m_keys.out.front().second);
            m_keys.out.pop_front();
            if (!picture) {
                m_error = "out of memory";
                return false;
            }
            return true;
        }
        if (const auto failed = m_keys.failed.find(chunk); failed != m_keys.failed.end()) {
            m_error = failed->second;
            m_keys.failed.erase(failed);
            return false;
        }
        if (!m_keys.out.empty() || m_keys.drained) {
            m_error = NotDecoded(static_cast<uint32_t>(std::max<int64_t>(frame, 0)));
            return false;
        }
        if (m_keys.nextSend < m_keys.chunks.size()) {
            SendKeyframe(m_keys.chunks[m_keys.nextSend++]);
        } else {
            // The run's last packet is in: the decoder gives up the pictures it holds back.
            avcodec_send_packet(m_codec.get(), nullptr);
            DrainKeyframes();
            m_keys.drained = true;
        }
    }
}

void FrameEngine::SendKeyframe(int64_t chunk)
{
    if (m_keys.nextRead != chunk) {
        ++m_stats.seeks;
        std::string error;
        const bool placed = chunk > 0 ? m_source->SeekTo(chunk, false) : m_source->Rewind(error);
        if (!placed) {
            m_keys.nextRead = -1;
            m_keys.failed[chunk] = "the seek to keyframe chunk " + std::to_string(chunk) + " failed" +
                                   (error.empty() ? "" : ": " + error);
            return;
        }
    }
    m_fresh = false;
    for (;;) {
        int64_t read = 0;
        std::string readError;
        if (!m_source->Read(m_packet.get(), read, readError)) {
            m_keys.nextRead = -1;
            m_keys.failed[chunk] = readError.empty() ? NotInData(static_cast<uint32_t>(std::max<int64_t>(chunk - m_hidden, 0)))
                                                     : readError;
            return;
        }
        ++m_stats.packets;
        m_keys.nextRead = read + 1;
        if (read < chunk) {
            av_packet_unref(m_packet.get());  // a seek that landed before it: passed over
            continue;
        }
        if (read > chunk || m_packet->size <= 0) {
            av_packet_unref(m_packet.get());
            m_keys.failed[chunk] = "keyframe chunk " + std::to_string(chunk) + " holds no data";
            return;
        }
        break;
    }
    // A keyframe decodes as the first packet after a seek would: the decoder is emptied and
    // reset before it, unless it restarts the decoder by itself (an intra-only codec's picture,
    // an H.264 or HEVC IDR picture), so that frame threads decode the next ones meanwhile.
    // (FFmpeg's H.264 decoder, sent the I pictures of open GOPs one after another, puts out
    // some of them in the wrong order and drops others.)
    const AVCodecParameters& par = m_source->Parameters();
    const bool restarts =
        m_intraOnly || IdrPicture(par.codec_id, par.extradata, par.extradata ? static_cast<size_t>(par.extradata_size) : 0,
                                  m_packet->data, static_cast<size_t>(m_packet->size));
    if (m_keys.sentSinceDrain && !restarts) {
        avcodec_send_packet(m_codec.get(), nullptr);
        DrainKeyframes();
        avcodec_flush_buffers(m_codec.get());
        m_keys.sentSinceDrain = false;
    }
    if (m_packet->flags & AV_PKT_FLAG_CORRUPT)
        m_flagged.insert(chunk);
    m_packet->pts = chunk;
    m_packet->dts = chunk;
    ++m_stats.sent;
    m_keys.sentSinceDrain = true;
    int rc = avcodec_send_packet(m_codec.get(), m_packet.get());
    if (rc == AVERROR(EAGAIN)) {
        DrainKeyframes();
        rc = avcodec_send_packet(m_codec.get(), m_packet.get());
    }
    av_packet_unref(m_packet.get());
    if (rc < 0 && rc != AVERROR(EAGAIN)) {
        m_error = DescribeError("decoding", rc);
        Damaged(chunk, false, m_error);
        m_keys.failed[chunk] = m_error;
    }
    DrainKeyframes();
}

void FrameEngine::DrainKeyframes()
{
    int errors = 0;
    for (;;) {
        const int rc = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        if (rc < 0) {
            m_error = DescribeError("decoding", rc);
            Damaged(m_keys.nextRead - 1, false, m_error);
            if (++errors > kMaxReceiveErrors)
                return;
            continue;
        }
        ++m_stats.pictures;
        const int64_t tag = m_frame->pts;
        if (tag != AV_NOPTS_VALUE) {
            if (m_flagged.erase(tag) > 0)
                m_frame->flags |= AV_FRAME_FLAG_CORRUPT;
            if (m_frame->decode_error_flags != 0 || (m_frame->flags & AV_FRAME_FLAG_CORRUPT))
                Damaged(tag, true);
            m_keys.out.emplace_back(tag, RefFrame(m_frame.get()));
        }
        av_frame_unref(m_frame.get());
    }
}

}  // namespace media::decode
