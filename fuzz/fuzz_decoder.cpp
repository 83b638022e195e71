// Frame-exact decoding alone, fed by a packet source made of the fuzz input, so that the
// display order, the seeks and the read-ahead meet packet sequences no real file gives:
//   byte 0: the codec; bytes 1, 2: width and height (16 to 128); byte 3: flags (bit 0: the
//   source has an index, bit 1: it knows the chunk count, bit 2: extradata follows as a length
//   byte and its bytes, bit 3: a batch with read-ahead follows the single fetches, bit 4: the
//   decoder is opened for batches); then chunks, each a flags byte (bit 0: keyframe, bit 1: null, bit 2: a
//   null chunk comes as an empty packet rather than a gap), a 16-bit size and its data.
#include "fuzz_targets.h"
#include "fuzz_codecs.h"
#include "fuzz_input.h"
#include "media/decode/frame_engine.h"
#include "media/decode/read_ahead.h"
#include "media/ffmpeg/ffmpeg_util.h"
#include "media/packet_source.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Chunk {
    std::string data;  // empty: a null chunk
    bool keyframe = false;
    bool delivered = false;  // a null chunk read as an empty packet
};

struct Stream {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int width = 0, height = 0;
    bool indexed = false;
    bool counted = false;
    bool readAhead = false;
    bool batches = false;
    std::string extradata;
    std::vector<Chunk> chunks;
};

using ParametersPtr = std::unique_ptr<AVCodecParameters, media::AddressDeleter<AVCodecParameters, avcodec_parameters_free>>;

class FuzzPackets final : public media::PacketSource {
public:
    explicit FuzzPackets(std::shared_ptr<const Stream> stream) : m_stream(std::move(stream))
    {
        m_par.reset(avcodec_parameters_alloc());
        if (!m_par)
            return;
        m_par->codec_type = AVMEDIA_TYPE_VIDEO;
        m_par->codec_id = m_stream->codec;
        m_par->width = m_stream->width;
        m_par->height = m_stream->height;
        m_par->bits_per_coded_sample = 24;
        if (!m_stream->extradata.empty()) {
            const size_t n = m_stream->extradata.size();
            m_par->extradata = static_cast<uint8_t*>(av_mallocz(n + AV_INPUT_BUFFER_PADDING_SIZE));
            if (m_par->extradata) {
                std::copy(m_stream->extradata.begin(), m_stream->extradata.end(), m_par->extradata);
                m_par->extradata_size = static_cast<int>(n);
            }
        }
        for (size_t c = 0; c < m_stream->chunks.size(); ++c) {
            const Chunk& k = m_stream->chunks[c];
            if (!k.data.empty() && k.keyframe && m_stream->indexed)
                m_keyframes.push_back(static_cast<int64_t>(c));
            m_gaps = m_gaps || k.data.empty();
        }
    }
    bool Usable() const { return m_par != nullptr; }

    const AVCodecParameters& Parameters() const override { return *m_par; }
    AVRational TimeBase() const override { return {1, 25}; }
    bool Read(AVPacket* packet, int64_t& chunk, std::string& error) override
    {
        av_packet_unref(packet);
        while (m_next < m_stream->chunks.size()) {
            const Chunk& k = m_stream->chunks[m_next];
            chunk = static_cast<int64_t>(m_next++);
            if (k.data.empty() && !k.delivered)
                continue;  // a gap in the chunk indices
            if (av_new_packet(packet, static_cast<int>(k.data.size())) < 0) {
                error = "out of memory";
                return false;
            }
            std::copy(k.data.begin(), k.data.end(), packet->data);
            if (k.keyframe)
                packet->flags |= AV_PKT_FLAG_KEY;
            return true;
        }
        return false;
    }
    bool SeekTo(int64_t chunk, bool anyEntry) override
    {
        if (!m_stream->indexed)
            return false;
        for (int64_t c = std::min<int64_t>(chunk, static_cast<int64_t>(m_stream->chunks.size()) - 1); c >= 0; --c) {
            const Chunk& k = m_stream->chunks[static_cast<size_t>(c)];
            if (!k.data.empty() && (k.keyframe || anyEntry)) {
                m_next = static_cast<size_t>(c);
                return true;
            }
        }
        return false;
    }
    bool Rewind(std::string&) override
    {
        m_next = 0;
        return true;
    }
    bool HasIndex() const override { return m_stream->indexed; }
    const std::vector<int64_t>& Keyframes() const override { return m_keyframes; }
    bool IndexHasGaps() const override { return m_gaps; }
    int64_t ChunkCount() const override
    {
        return m_stream->counted ? static_cast<int64_t>(m_stream->chunks.size()) : -1;
    }
    std::unique_ptr<media::PacketSource> Clone(std::string& error) const override
    {
        auto clone = std::make_unique<FuzzPackets>(m_stream);
        if (!clone->Usable()) {
            error = "out of memory";
            return nullptr;
        }
        return clone;
    }

private:
    std::shared_ptr<const Stream> m_stream;
    ParametersPtr m_par;
    std::vector<int64_t> m_keyframes;
    bool m_gaps = false;
    size_t m_next = 0;
};

// What the read-ahead converts with: a look at the picture, no colour work.
class TouchPicture final : public media::decode::PictureConversion {
public:
    bool Convert(const AVFrame& picture, pixels::FrameImage& out, std::string& error) override
    {
        if (picture.width <= 0 || picture.height <= 0 || !picture.data[0]) {
            error = "no picture";
            return false;
        }
        out.Row(0)[0] = picture.data[0][0];
        return true;
    }
};

constexpr size_t kMaxChunks = 64;

std::shared_ptr<const Stream> ReadStream(FuzzInput& in)
{
    auto s = std::make_shared<Stream>();
    s->codec = PickCodec(kDecoderCodecs, in.Take<uint8_t>());
    s->width = 16 * (1 + in.Take<uint8_t>() % 8);
    s->height = 16 * (1 + in.Take<uint8_t>() % 8);
    const uint8_t flags = in.Take<uint8_t>();
    s->indexed = flags & 1;
    s->counted = flags & 2;
    s->readAhead = flags & 8;
    s->batches = flags & 16;
    if (flags & 4)
        s->extradata = in.Bytes(in.Take<uint8_t>());
    while (in.Left() > 0 && s->chunks.size() < kMaxChunks) {
        const uint8_t f = in.Take<uint8_t>();
        Chunk k;
        k.keyframe = f & 1;
        k.delivered = f & 4;
        if (!(f & 2))
            k.data = in.Bytes(in.Take<uint16_t>());
        s->chunks.push_back(std::move(k));
    }
    return s;
}

}  // namespace

int FuzzDecoder(const uint8_t* data, size_t size)
{
    media::CaptureLibraryLog();  // as the programs do: the decoders' complaints kept, not printed
    FuzzInput in(data, size);
    const auto stream = ReadStream(in);
    auto packets = std::make_unique<FuzzPackets>(stream);
    if (!packets->Usable() || stream->chunks.empty())
        return 0;
    media::decode::EngineSetup setup;
    setup.length = static_cast<uint32_t>(stream->chunks.size());
    setup.width = static_cast<uint32_t>(stream->width);
    setup.height = static_cast<uint32_t>(stream->height);
    setup.batches = stream->batches;
    std::string error;
    auto engine = media::decode::FrameEngine::Open(std::move(packets), setup, error);
    if (!engine)
        return 0;
    const uint32_t n = setup.length;
    const AVFrame* picture = nullptr;
    media::FramePtr kept;
    for (const uint32_t i : {n / 2, 0u, n - 1, n, 1u, n / 3})
        engine->Fetch(i, picture);
    engine->FetchPicture(n / 4, kept);
    // A batch: decoded ahead on threads of its own, a second decoder where the stream allows.
    media::decode::ReadAhead ahead(*engine, 3, [] { return std::make_unique<TouchPicture>(); }, setup.width,
                                   setup.height);
    if (stream->readAhead && ahead.Start(0, n - 1, pixels::FrameLayout::Rgb)) {
        for (uint32_t i = 0; i < n && ahead.Active(); ++i)
            ahead.Take(error);
        ahead.Stop();
    }
    engine->Damage();
    return 0;
}
