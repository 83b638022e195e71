#include "media/es/indexed_video.h"

#include "media/es/es_packet_source.h"
#include "media/es/index_payload.h"
#include "media/es/picture_index.h"
#include "media/es/stream_rate.h"
#include "media/ffmpeg/colour_fields.h"
#include "media/ffmpeg/first_picture.h"
#include "media/ffmpeg/probe_decoder.h"
#include "media/index_cache/index_cache.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

namespace media::es {

namespace {

// Pictures decoded at the opening after the stream's second keyframe: enough for the pictures
// of the first GOP that are shown after it to come out.
constexpr int64_t kPastSecondKey = 16;
// At most this many in all (a stream with keyframes far apart).
constexpr int64_t kProbePictures = 300;

std::shared_ptr<AVCodecParameters> MakeParameters(const PictureIndex& index)
{
    std::shared_ptr<AVCodecParameters> par(avcodec_parameters_alloc(),
                                           [](AVCodecParameters* p) { avcodec_parameters_free(&p); });
    if (!par)
        return nullptr;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = index.codec;
    if (!index.extradata.empty()) {
        par->extradata = static_cast<uint8_t*>(av_mallocz(index.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!par->extradata)
            return nullptr;
        std::memcpy(par->extradata, index.extradata.data(), index.extradata.size());
        par->extradata_size = static_cast<int>(index.extradata.size());
    }
    return par;
}

void ListKeyframes(IndexedStream& s)
{
    s.keyframes.clear();
    for (size_t i = 0; i < s.index.pictures.size(); ++i)
        if (s.index.pictures[i].key)
            s.keyframes.push_back(static_cast<int64_t>(i));
}

// An MPEG-2 GOP header's time_code (25 bits: drop_frame_flag, hours, minutes, a marker bit,
// seconds, pictures).
SourceTimecode GopTimecode(int32_t v)
{
    SourceTimecode t;
    t.dropFrame = (v >> 24) & 1;
    t.hours = (v >> 19) & 31;
    t.minutes = (v >> 13) & 63;
    t.seconds = (v >> 6) & 63;
    t.frames = v & 63;
    return t;
}

class IndexedVideo final : public OpenedVideo {
public:
    IndexedVideo(std::shared_ptr<const IndexedStream> stream, VideoFacts facts)
        : m_stream(std::move(stream)), m_facts(std::move(facts))
    {
        // MPEG-2's GOP headers state the timecode of their GOP's first picture shown: the first
        // frame of the keyframe's region (display_order.h), after the pictures of the first GOP
        // that were left out.
        const std::vector<IndexedPicture>& pictures = m_stream->index.pictures;
        for (const int64_t key : m_stream->keyframes)
            if (pictures[static_cast<size_t>(key)].gopTimeCode >= 0)
                m_timedKeys.push_back(key);
        m_timecodeFps = m_facts.rate.Valid() ? static_cast<uint32_t>((m_facts.rate.num + m_facts.rate.den / 2) / m_facts.rate.den) : 0;
        if (!m_timedKeys.empty() && m_timecodeFps > 0 && m_timecodeFps <= 120) {
            if (const std::optional<SourceTimecode> first = FrameTimecode(0)) {
                m_facts.startTimecode = first;
                m_facts.timecodeFps = m_timecodeFps;
            }
        }
    }
    const VideoFacts& Facts() const override { return m_facts; }
    std::unique_ptr<PacketSource> OpenPackets(std::string& error) const override
    {
        return EsPacketSource::Open(m_stream, error);
    }
    bool TimecodePerFrame() const override { return m_facts.startTimecode.has_value(); }
    std::optional<SourceTimecode> FrameTimecode(uint32_t frame) const override
    {
        if (m_timedKeys.empty() || m_timecodeFps == 0)
            return std::nullopt;
        const auto after = std::upper_bound(m_timedKeys.begin(), m_timedKeys.end(), int64_t{frame});
        if (after == m_timedKeys.begin())
            return std::nullopt;
        const int64_t key = *(after - 1);
        int64_t offset = int64_t{frame} - key;
        if (key == 0)
            offset += m_stream->index.leadingLeftOut;
        const int32_t code = m_stream->index.pictures[static_cast<size_t>(key)].gopTimeCode;
        return AddFrames(GopTimecode(code), static_cast<uint64_t>(offset), m_timecodeFps);
    }

private:
    std::shared_ptr<const IndexedStream> m_stream;
    VideoFacts m_facts;
    std::vector<int64_t> m_timedKeys;  // keyframes whose GOP header states a timecode
    uint32_t m_timecodeFps = 0;
};

}  // namespace

namespace {

// The pass, then the first pictures decoded straight from the first keyframe: the size and
// what the headers say, and which pictures of the first GOP come out at all (those shown
// before its keyframe may refer to pictures before it, which the file does not hold).
std::optional<OpenedIndex> IndexAndProbe(const IndexedSource& source, const OpenControl& control, std::string& error)
{
    auto stream = std::make_shared<IndexedStream>();
    stream->makeWalker = source.makeWalker;
    {
        std::unique_ptr<PayloadWalker> walker = source.makeWalker(error);
        if (!walker || !IndexPictures(*walker, source.codec, control, stream->index, error))
            return std::nullopt;
    }
    stream->parameters = MakeParameters(stream->index);
    if (!stream->parameters) {
        error = "out of memory";
        return std::nullopt;
    }
    ListKeyframes(*stream);
    std::unique_ptr<ProbeDecoder> probe = ProbeDecoder::Open(*stream->parameters, error);
    if (!probe)
        return std::nullopt;
    const int64_t secondKey = stream->keyframes.size() > 1 ? stream->keyframes[1]
                                                            : static_cast<int64_t>(stream->index.pictures.size());
    const int64_t probeEnd = std::min<int64_t>({secondKey + kPastSecondKey, kProbePictures,
                                                static_cast<int64_t>(stream->index.pictures.size())});
    {
        std::unique_ptr<EsPacketSource> packets = EsPacketSource::Open(stream, error);
        if (!packets)
            return std::nullopt;
        PacketPtr packet(av_packet_alloc());
        if (!packet) {
            error = "out of memory";
            return std::nullopt;
        }
        int64_t chunk = 0;
        std::string readError;
        for (int64_t n = 0; n < probeEnd && packets->Read(packet.get(), chunk, readError); ++n)
            probe->Decode(packet.get(), chunk);
        probe->Finish();
    }
    if (probe->Width() <= 0 || probe->Height() <= 0) {
        error = "the size of its pictures cannot be found";
        return std::nullopt;
    }
    OpenedIndex opened;
    opened.index = std::move(stream->index);
    // Pictures of the first GOP that make no picture are left out, as the decode leaves them.
    const int64_t firstGopEnd = std::min(secondKey, probeEnd);
    std::vector<IndexedPicture>& pictures = opened.index.pictures;
    std::vector<IndexedPicture> kept;
    kept.reserve(pictures.size());
    for (int64_t i = 0; i < static_cast<int64_t>(pictures.size()); ++i)
        if (i >= firstGopEnd || probe->MadePictureOf(i))
            kept.push_back(pictures[static_cast<size_t>(i)]);
    opened.index.leadingLeftOut = static_cast<int64_t>(pictures.size() - kept.size());
    opened.index.leftOut += opened.index.leadingLeftOut;
    pictures = std::move(kept);
    if (pictures.empty() || !pictures.front().key) {
        error = "no picture of its video stream can be decoded";
        return std::nullopt;
    }

    const AVCodecContext& c = probe->Codec();
    VideoFacts& f = opened.facts;
    f.storedWidth = static_cast<uint32_t>(probe->Width());
    f.storedHeight = static_cast<uint32_t>(probe->Height());
    f.rate = StreamRate(pictures, c.framerate);
    if (c.sample_aspect_ratio.num > 0 && c.sample_aspect_ratio.den > 0) {
        int num = 0, den = 0;
        av_reduce(&num, &den, c.sample_aspect_ratio.num, c.sample_aspect_ratio.den, 1 << 16);
        f.sampleAspect = Fraction{num, den};
        f.sampleAspectFrom = AspectSource::CodecHeaders;
    }
    // As numbers: the headers may state values FFmpeg has no name for. The first picture fills
    // in what they leave out and carries the SEI of high dynamic range (HEVC's mastering display
    // and content light levels).
    f.colour.primaries = FieldNumber(c.color_primaries);
    f.colour.transfer = FieldNumber(c.color_trc);
    f.colour.matrix = FieldNumber(c.colorspace);
    f.colour.range = FieldNumber(c.color_range);
    f.colour.chromaLocation = FieldNumber(c.chroma_sample_location);
    if (const AVFrame* first = probe->FirstPicture())
        TakeFirstPictureFacts(*first, f);
    return opened;
}


// The identity of a file of parts: the first part's, with the size of them all, the latest
// modification and a hash over every part's identity.
std::optional<cache::FileIdentity> IdentityOf(const std::vector<std::string>& paths)
{
    std::optional<cache::FileIdentity> whole;
    for (const std::string& path : paths) {
        const std::optional<cache::FileIdentity> part = cache::IdentityOf(path);
        if (!part)
            return std::nullopt;
        if (!whole) {
            whole = part;
            continue;
        }
        whole->size += part->size;
        whole->modifiedNs = std::max(whole->modifiedNs, part->modifiedNs);
        whole->edgesHash = (whole->edgesHash ^ part->edgesHash ^ part->inode ^ (part->device << 32)) * 1099511628211ull;
    }
    return whole;
}

}  // namespace

std::unique_ptr<OpenedVideo> OpenIndexedVideo(const IndexedSource& source, const OpenControl& control,
                                              std::string& error)
{
    // The file's identity before and after the pass: a file that changed meanwhile (a
    // recording still being written) is not kept in the cache.
    const std::optional<cache::FileIdentity> identity = control.indexCache ? IdentityOf(source.paths) : std::nullopt;
    std::optional<OpenedIndex> opened;
    if (identity)
        if (const auto payload = cache::ReadEntry(*identity, source.what))
            if ((opened = DecodeIndex(*payload)) && opened->index.codec != source.codec)
                opened.reset();
    if (!opened) {
        opened = IndexAndProbe(source, control, error);
        if (!opened)
            return nullptr;
        if (identity && IdentityOf(source.paths) == identity)
            cache::WriteEntry(*identity, source.what, EncodeIndex(*opened));
    }

    auto stream = std::make_shared<IndexedStream>();
    stream->makeWalker = source.makeWalker;
    stream->index = std::move(opened->index);
    ListKeyframes(*stream);
    stream->parameters = MakeParameters(stream->index);
    if (!stream->parameters) {
        error = "out of memory";
        return nullptr;
    }
    VideoFacts f = std::move(opened->facts);
    stream->parameters->width = static_cast<int>(f.storedWidth);
    stream->parameters->height = static_cast<int>(f.storedHeight);
    f.frames = static_cast<uint32_t>(std::min<size_t>(stream->index.pictures.size(), UINT32_MAX));
    f.framesFrom = CountSource::DemuxPass;
    f.timeBase = Fraction{1, 90000};
    f.codecName = avcodec_get_name(source.codec);
    f.stream = source.stream;
    return std::make_unique<IndexedVideo>(std::move(stream), std::move(f));
}

}  // namespace media::es
