#include "media/decode/frame_engine.h"

#include <algorithm>
#include <thread>

namespace media::decode {

namespace {

// A jump forward of at most this many frames decodes forward instead of seeking.
constexpr int64_t kForwardReach = 8;
// Seek attempts for one fetch: the planned keyframe, one further back, the start.
constexpr int kAttempts = 3;
// Errors from one drain of the decoder after which it is left for the next packet.
constexpr int kMaxReceiveErrors = 64;

// Decoder threads: as many as the machine has (0). ThreadSanitizer cannot see the atomics with
// which FFmpeg's own, uninstrumented threads hand pictures over and reports races inside
// FFmpeg; under it the decoder works on the calling thread, so that the threads of this
// program (the read-ahead) stay fully checked. Fuzz builds do the same: a decoder opened for
// every input then costs no threads, and its work stays on the thread that fuzzes.
#if defined(__SANITIZE_THREAD__) || defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
constexpr int kDecoderThreads = 1;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int kDecoderThreads = 1;
#else
constexpr int kDecoderThreads = 0;
#endif
#else
constexpr int kDecoderThreads = 0;
#endif

// A batch's decoder: one core is left to the caller, which converts and writes while the
// read-ahead thread decodes (and converts, when the caller falls behind). On two cores that
// means no frame threads at all for most codecs: FFmpeg's frame threads then only add their own
// cost (for 1080p MPEG-4 with B-frames, 12% more CPU and 15% less speed than one thread,
// measured). The codecs whose decoding costs several times the conversion and the writing of a
// frame (H.264, HEVC, VP9, AV1) are the exception: one thread of them cannot keep the caller
// busy, so they take every core and one thread more, so that a thread waiting for a reference
// leaves no core idle (1080p H.264 on two cores: 177 frames a second with one thread, 200 with
// two, 236 with three, 87% of the two-core bound).
int BatchDecoderThreads(AVCodecID codec)
{
    if (kDecoderThreads == 1)
        return 1;
    const unsigned cores = std::thread::hardware_concurrency();
    const bool heavy = codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_HEVC || codec == AV_CODEC_ID_VP9 ||
                       codec == AV_CODEC_ID_AV1;
    if (heavy)
        return static_cast<int>(std::max(1u, cores + 1));
    return cores > 2 ? static_cast<int>(cores) - 1 : 1;
}

std::string FourCCText(uint32_t tag)
{
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((tag >> (8 * i)) & 0xFF);
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

}  // namespace

FrameEngine::FrameEngine(std::unique_ptr<PacketSource> source, const EngineSetup& setup)
    : m_setup(setup), m_source(std::move(source))
{
}

FrameEngine::~FrameEngine() = default;

std::unique_ptr<FrameEngine> FrameEngine::Open(std::unique_ptr<PacketSource> source,
                                               const EngineSetup& setup, std::string& error)
{
    std::unique_ptr<FrameEngine> e(new FrameEngine(std::move(source), setup));
    if (!e->OpenDecoder(error))
        return nullptr;
    e->m_packet.reset(av_packet_alloc());
    e->m_frame.reset(av_frame_alloc());
    if (!e->m_packet || !e->m_frame) {
        error = "out of memory";
        return nullptr;
    }
    const PacketSource& src = *e->m_source;
    e->m_keyframes = src.Keyframes();
    e->m_leading.assign(e->m_keyframes.size(), -2);
    e->m_totalChunks = src.ChunkCount();
    e->m_hidden = std::max<int64_t>(0, src.LeadingHidden());
    if (e->m_reorder) {
        e->m_sync = SyncPoints::At(src.HasIndex() ? e->m_keyframes : std::vector<int64_t>{});
        e->m_gops.assign(e->m_keyframes.size() + 1, GopState::Unknown);
    }
    // Skipping pictures before a region is safe only where no null chunk could repeat one.
    e->m_canSkip = src.HasIndex() && !src.IndexHasGaps();
    e->m_order = std::make_unique<DisplayOrder>(e->m_sync, setup.length + e->m_hidden);
    // Stored pictures stand in for the decoder's only where they are what it would put out.
    e->m_stored = src.StoredFormat() != AV_PIX_FMT_NONE && src.StoredFormat() == e->m_codec->pix_fmt &&
                  src.Parameters().width == static_cast<int>(setup.width) &&
                  src.Parameters().height == static_cast<int>(setup.height);
    return e;
}

std::unique_ptr<FrameEngine> FrameEngine::OpenSibling(std::string& error) const
{
    auto source = m_source->Clone(error);
    if (!source)
        return nullptr;
    auto sibling = Open(std::move(source), m_setup, error);
    if (sibling)
        sibling->m_damage = m_damage;
    return sibling;
}

bool FrameEngine::OpenDecoder(std::string& error)
{
    const AVCodecParameters* par = &m_source->Parameters();
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) {
        error = "no decoder for the stream's compression '" + FourCCText(par->codec_tag) + "'";
        return false;
    }
    m_codec.reset(avcodec_alloc_context3(codec));
    if (!m_codec) {
        error = "out of memory";
        return false;
    }
    int rc = avcodec_parameters_to_context(m_codec.get(), par);
    if (rc >= 0) {
        m_codec->pkt_timebase = m_source->TimeBase();
        m_codec->thread_count = m_setup.batches ? BatchDecoderThreads(par->codec_id) : kDecoderThreads;
        m_codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        rc = avcodec_open2(m_codec.get(), codec, nullptr);
    }
    if (rc < 0) {
        error = DescribeError(std::string("cannot open the ") + codec->name + " decoder", rc);
        return false;
    }
    const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
    const int props = desc ? desc->props : 0;
    m_reorder = (props & AV_CODEC_PROP_REORDER) || m_codec->has_b_frames > 0;
    m_intraOnly = !m_reorder && (props & AV_CODEC_PROP_INTRA_ONLY);
    return true;
}

void FrameEngine::Damaged(int64_t chunk, bool concealed, const std::string& reason)
{
    m_damage->Add(chunk, concealed, reason);
}

std::string FrameEngine::NotDecoded(int64_t index) const
{
    // The codec's own words where it said something: a failure it reported, or what it logged
    // while it gave no picture.
    std::string reason = Damage().reason;
    if (reason.empty())
        reason = LastDecoderMessage();
    return "frame " + std::to_string(index) + " could not be decoded: " +
           (reason.empty() ? "the decoder gave no picture for it" : reason);
}

std::string FrameEngine::NotInData(int64_t index) const
{
    // A read that failed is no short file: its reason is the message.
    if (!m_pos.readError.empty())
        return "frame " + std::to_string(index) + " could not be read: " + m_pos.readError;
    return "frame " + std::to_string(index) + " lies past the end of the stream's data";
}

bool FrameEngine::FrameThreaded() const
{
    return (m_codec->active_thread_type & FF_THREAD_FRAME) != 0;
}

bool FrameEngine::FetchWatched(uint32_t index, const AVFrame*& picture, const DecodeWatch& watch)
{
    struct Watching {
        const DecodeWatch*& slot;
        ~Watching() { slot = nullptr; }  // also when a watch's call throws
    } watching{m_watch = &watch};
    return Fetch(index, picture);
}

bool FrameEngine::FetchPicture(uint32_t index, FramePtr& picture)
{
    const AVFrame* found = nullptr;
    if (!Fetch(index, found))
        return false;
    picture = RefFrame(found);
    if (!picture) {
        m_error = "out of memory";
        return false;
    }
    return true;
}

bool FrameEngine::Fetch(uint32_t index, const AVFrame*& picture)
{
    if (index >= m_setup.length) {
        m_error = "frame " + std::to_string(index) + " is past the stream's length";
        return false;
    }
    if (m_keys.active)
        EndKeyframes();
    // Pictures stored as they are (they do not reorder: the frame is the chunk), when the
    // chunk holds a whole one.
    if (m_stored && m_source->StoredPicture(index, m_storedPicture)) {
        picture = m_storedPicture.get();
        return true;
    }
    const int64_t target = int64_t{index} + m_hidden;  // the decode's own count of pictures
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0 || !CanContinueTo(target)) {
            if (!Position(PlanSeek(target, attempt)))
                return false;
        }
        switch (DecodeUntil(target, picture)) {
        case Result::Done:
            return true;
        case Result::Unavailable:
        case Result::Abandoned:
            return false;
        case Result::Retry:
            break;
        }
    }
    m_pos.placed = false;
    return false;
}

bool FrameEngine::CanContinueTo(int64_t index) const
{
    // After a read that failed, the next fetch seeks again rather than take the data's end.
    if (!m_pos.placed || !m_pos.readError.empty())
        return false;
    int64_t next = m_order->Synced() ? m_order->NextDisplay() : m_order->SyncChunk();
    if (!m_ready.empty())
        next = m_ready.front().display;
    if (index < next)
        return false;
    if (m_pos.ended || index == next || (!m_seekShortJumps && index - next <= kForwardReach))
        return true;
    // Forward unless a seek would start after what has been read already.
    return PlanSeek(index, 0).start <= m_pos.readChunk + 1;
}

int64_t FrameEngine::KeyframeAtOrBefore(int64_t chunk) const
{
    auto it = std::upper_bound(m_keyframes.begin(), m_keyframes.end(), chunk);
    return it == m_keyframes.begin() ? 0 : *(it - 1);
}

FrameEngine::Plan FrameEngine::PlanSeek(int64_t index, int attempt) const
{
    Plan p;
    if (!m_reorder) {
        // Pictures come out in chunk order: the frame index is the chunk index.
        p.sync = index;
        if (attempt >= 2 || (!m_intraOnly && !m_source->HasIndex()))
            return p;  // from the start
        if (m_intraOnly) {
            p.anyEntry = true;
            p.start = attempt == 0 ? index : KeyframeAtOrBefore(index);
            if (attempt == 1 && p.start == index)
                p.start = 0;
            return p;
        }
        p.start = KeyframeAtOrBefore(index);
        if (attempt == 1)
            p.start = KeyframeAtOrBefore(p.start - 1);
        return p;
    }
    const int64_t region = m_sync.Floor(index);
    p.sync = region;
    if (region == 0 || attempt >= 2)
        return p;  // from the start
    const int64_t ordinal = m_sync.Ordinal(region);
    const bool closed = ordinal >= 0 && m_gops[static_cast<size_t>(ordinal)] == GopState::Closed;
    p.start = closed ? region : m_sync.Previous(region);
    if (attempt == 1)
        p.start = m_sync.Previous(p.start);
    if (p.start == region)
        p.directKey = region;
    if (p.start < region && m_canSkip)
        p.skipBefore = region;
    return p;
}

bool FrameEngine::Position(Plan plan)
{
    ++m_stats.seeks;
    if (m_pos.placed || !m_fresh)
        avcodec_flush_buffers(m_codec.get());
    bool placed = false;
    if (plan.start > 0)
        placed = m_source->SeekTo(plan.start, plan.anyEntry);
    if (!placed) {
        plan.start = 0;
        plan.directKey = -1;
        if (!m_fresh && !m_source->Rewind(m_error)) {
            m_pos.placed = false;
            return false;
        }
    }
    m_order->Restart(plan.sync, plan.start);
    m_ready.clear();
    m_flagged.clear();
    m_lastPicture.reset();
    m_pos = DecodePosition{
        .placed = true,
        .ended = false,
        .checkLanding = plan.start > 0,
        .landingLimit = plan.start,
        .readChunk = plan.start - 1,
        .skipBefore = plan.skipBefore,
        .directKey = plan.directKey,
        .lastTag = plan.start - 1,
        .readError = {},
    };
    m_codec->skip_frame = m_pos.skipBefore > 0 ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    return true;
}

FrameEngine::Result FrameEngine::DecodeUntil(int64_t index, const AVFrame*& picture)
{
    for (;;) {
        while (!m_ready.empty()) {
            ReadyRun& run = m_ready.front();
            if (run.display + run.count <= index) {
                // Settled on the way: the watch sees it, then it goes.
                const ReadyRun passed = std::move(run);
                m_ready.pop_front();
                if (m_watch && m_watch->passing && passed.picture) {
                    for (int64_t i = std::max(passed.display, m_hidden); i < passed.display + passed.count; ++i)
                        m_watch->passing(static_cast<uint32_t>(i - m_hidden), *passed.picture);
                }
                continue;
            }
            if (run.display > index || !run.picture) {
                m_error = NotDecoded(index - m_hidden);
                return Result::Unavailable;
            }
            picture = run.picture.get();
            return Result::Done;
        }
        if (m_pos.ended) {
            // Short of data (a read that failed says why), or short of pictures because the
            // decoder lost some.
            m_error = m_pos.readError.empty() && Damage().lost > 0 ? NotDecoded(index - m_hidden)
                                                                    : NotInData(index - m_hidden);
            return Result::Unavailable;
        }
        if (m_watch && m_watch->abandon && m_watch->abandon()) {
            m_error = kAbandoned;
            return Result::Abandoned;
        }
        if (ReadAndDecode() == Step::Retry)
            return Result::Retry;
    }
}

FrameEngine::Step FrameEngine::ReadAndDecode()
{
    int64_t chunk = 0;
    std::string readError;
    const bool read = m_source->Read(m_packet.get(), chunk, readError);
    m_fresh = false;
    if (!read)
        return EndOfInput(readError);
    ++m_stats.packets;
    if (m_pos.checkLanding) {
        m_pos.checkLanding = false;
        if (chunk > m_pos.landingLimit) {
            m_error = "seek to chunk " + std::to_string(m_pos.landingLimit) + " landed at " + std::to_string(chunk);
            return Step::Retry;
        }
    }
    m_pos.readChunk = std::max(m_pos.readChunk, chunk);
    if (m_packet->size <= 0)
        return Step::Ok;  // a null chunk: it shows as a gap before the next chunk with data
    return SendChunk(chunk);
}

FrameEngine::Step FrameEngine::EndOfInput(const std::string& readError)
{
    m_pos.readError = readError;
    if (!readError.empty())
        m_error = readError;
    avcodec_send_packet(m_codec.get(), nullptr);  // drain the decoder's delayed pictures
    if (Drain() == Step::Retry)
        return Step::Retry;
    m_runs.clear();
    // Null chunks after the last one with data count only when the data ended cleanly.
    m_order->End(m_runs, readError.empty() ? m_totalChunks : -1);
    Queue(m_runs, m_lastPicture.get());
    m_pos.ended = true;
    return Step::Ok;
}

FrameEngine::Step FrameEngine::SendChunk(int64_t chunk)
{
    m_order->ChunkRead(chunk);
    if (m_pos.skipBefore > 0 && chunk >= m_pos.skipBefore) {
        m_codec->skip_frame = AVDISCARD_DEFAULT;
        m_pos.skipBefore = 0;
    }
    if (m_packet->flags & AV_PKT_FLAG_CORRUPT)
        m_flagged.insert(chunk);
    // The tag that the decoder carries over to the picture of this chunk.
    m_packet->pts = chunk;
    m_packet->dts = chunk;
    ++m_stats.sent;
    int rc = avcodec_send_packet(m_codec.get(), m_packet.get());
    if (rc == AVERROR(EAGAIN)) {
        if (Drain() == Step::Retry)
            return Step::Retry;
        rc = avcodec_send_packet(m_codec.get(), m_packet.get());
    }
    if (rc < 0 && rc != AVERROR(EAGAIN)) {
        // With frame threads a chunk's failure may surface a few chunks later: none is named.
        m_error = DescribeError("decoding", rc);
        Damaged(chunk, false, m_error);
    }
    av_packet_unref(m_packet.get());
    return Drain();
}

FrameEngine::Step FrameEngine::Drain()
{
    int errors = 0;
    for (;;) {
        const int rc = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return Step::Ok;
        if (rc < 0) {
            m_error = DescribeError("decoding", rc);
            Damaged(m_pos.readChunk, false, m_error);
            if (++errors > kMaxReceiveErrors)
                return Step::Ok;
            continue;
        }
        const Step s = Accept(m_frame.get());
        av_frame_unref(m_frame.get());
        if (s == Step::Retry)
            return s;
    }
}

FrameEngine::Step FrameEngine::Accept(AVFrame* picture)
{
    ++m_stats.pictures;
    int64_t tag = picture->pts;
    if (tag == AV_NOPTS_VALUE)
        tag = m_pos.lastTag + 1;
    m_pos.lastTag = tag;
    // The decoder does not carry a packet's corrupt flag over to its picture: the engine does.
    if (m_flagged.erase(tag) > 0)
        picture->flags |= AV_FRAME_FLAG_CORRUPT;
    if (picture->decode_error_flags != 0 || (picture->flags & AV_FRAME_FLAG_CORRUPT))
        Damaged(tag, true);
    m_runs.clear();
    m_order->Picture(tag, m_runs);
    if (tag == m_placeTag)
        for (const SlotRun& r : m_runs)
            if (r.kind == SlotKind::Picture)
                m_placedAt = r.display;
    for (const RegionEntry& entry : m_order->TakeRegionEntries()) {
        if (m_pos.directKey >= 0 && !entry.continuous) {
            // A direct seek to a keyframe is right only if its region opens with that picture.
            const bool ok = entry.region == m_pos.directKey && entry.opensWithKeyPicture;
            const int64_t ordinal = m_sync.Ordinal(m_pos.directKey);
            m_pos.directKey = -1;
            if (!ok) {
                if (ordinal >= 0)
                    m_gops[static_cast<size_t>(ordinal)] = GopState::DirectFailed;
                m_error = "keyframe seek did not open its region";
                return Step::Retry;
            }
        }
        Learn(entry);
    }
    // Null chunks settled before this picture repeat the one put out before it.
    std::vector<SlotRun> repeats, own;
    for (const SlotRun& r : m_runs)
        (r.kind == SlotKind::Picture ? own : repeats).push_back(r);
    Queue(repeats, m_lastPicture.get());
    Queue(own, picture);
    m_lastPicture = RefFrame(picture);
    return Step::Ok;
}

void FrameEngine::Queue(const std::vector<SlotRun>& runs, const AVFrame* picture)
{
    for (const SlotRun& r : runs) {
        ReadyRun ready{r.display, r.count, nullptr};
        if (r.kind != SlotKind::Missing)
            ready.picture = r.kind == SlotKind::Repeat ? RepeatFrame(picture) : RefFrame(picture);
        m_ready.push_back(std::move(ready));
    }
}

void FrameEngine::Learn(const RegionEntry& entry)
{
    if (!m_reorder || !entry.continuous)
        return;
    const int64_t ordinal = m_sync.Ordinal(entry.region);
    if (ordinal < 0 || static_cast<size_t>(ordinal) >= m_gops.size())
        return;
    GopState& state = m_gops[static_cast<size_t>(ordinal)];
    if (state != GopState::DirectFailed)
        state = entry.opensWithKeyPicture ? GopState::Closed : GopState::Open;
}

}  // namespace media::decode
