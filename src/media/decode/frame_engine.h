// Frame-exact decoding of one video stream over a packet source: the decoder, and the logic
// that makes frame access exact for every codec. It hands out decoded pictures; turning them
// into pixels is the colour converter's business.
//
// Frame i is the i-th picture of a straight decode from the start, in display order (see
// display_order.h for how pictures get their indices). Fetching i, i + 1, ... decodes forward
// and never seeks; so does a jump forward that a seek would not shorten. Otherwise the engine
// seeks back to a keyframe and decodes forward from there:
//  - streams without reordering (intra-only codecs, or codecs without B-frames such as Cinepak)
//    seek to the keyframe at or before frame i (for intra-only codecs, the chunk at or before i);
//  - streams with reordering seek to the keyframe before the one that starts i's region, so
//    that pictures of that region which are displayed before its keyframe picture (an open GOP)
//    decode from their real references. Where straight decoding has shown that a region opens
//    with its keyframe picture, the engine seeks to that keyframe directly, and checks that it
//    does. While it runs up to the region, pictures no other picture refers to are skipped
//    (AVDISCARD_NONREF), unless the stream has null chunks, which could repeat one of them.
// A seek that lands past its target, or a direct seek whose region does not open with the
// keyframe picture, is retried further back, and finally from the start of the file.
//
// Not thread-safe: one thread at a time (the read-ahead hands it over with a join).
//
// The loop, in short (Fetch, with Position and DecodeUntil):
//
//     target = index + pictures an edit list hides before frame 0
//     if (!CanContinueTo(target))                  // behind, or a seek is nearer
//         Position(PlanSeek(target)):  source->SeekTo(keyframe chunk),
//                                      avcodec_flush_buffers(), display order reset
//     DecodeUntil(target):
//         while (frame `target` has not settled in display order) {
//             source->Read(packet, chunk)           // one chunk, tagged with its index
//             avcodec_send_packet(packet)           // at the end: an empty packet flushes
//             while (avcodec_receive_frame(picture) == 0)
//                 display order takes (picture, chunk tag) -> frame indices
//             any failure -> Damaged(chunk, ...)     // one funnel, the codec's reason kept
//         }
//     a seek that landed past its target: PlanSeek further back, at last from the start
//     hand out frame `target`'s picture             // valid until the next call
#pragma once

#include "media/decode/damage_record.h"
#include "media/decode/display_order.h"
#include "media/ffmpeg/ffmpeg_util.h"
#include "media/packet_source.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace media::decode {

struct EngineSetup {
    uint32_t length = 0;  // frames that may be asked for: 0 ... length - 1
    uint32_t width = 0;   // size of the frames handed out (the frame rectangle)
    uint32_t height = 0;
    bool batches = false;  // runs in order: the decoder leaves a core to the caller
};

// Watches a fetch on its way to its frame (a window scrubbing through the stream).
struct DecodeWatch {
    // Asked before each chunk is read: true abandons the fetch, which then fails with
    // kAbandoned as its error; the decoder stays where it is, so a later fetch continues from
    // there when it can.
    std::function<bool()> abandon;
    // Each frame that settles on the way to the one asked for, in display order, with its
    // picture (valid during the call only).
    std::function<void(uint32_t index, const AVFrame& picture)> passing;
};

// LastError() of a fetch its watch abandoned.
inline constexpr const char* kAbandoned = "abandoned";

// Counters for tests and benchmarks.
struct EngineStats {
    uint64_t seeks = 0;
    uint64_t packets = 0;  // read from the source
    uint64_t sent = 0;     // of them, sent to the decoder
    uint64_t pictures = 0;
};

// A keyframe of the container's index and the frame its picture is.
struct KeyframePlace {
    int64_t chunk = 0;
    uint32_t frame = 0;
};

class FrameEngine {
public:
    // Opens a decoder for the stream of `source`. Null, with `error` set, when no decoder can
    // handle it.
    static std::unique_ptr<FrameEngine> Open(std::unique_ptr<PacketSource> source,
                                             const EngineSetup& setup, std::string& error);
    // A second engine of the same stream, over a clone of this one's source, sharing this
    // one's damage record: two engines decoding parts of one run count each damaged chunk once.
    std::unique_ptr<FrameEngine> OpenSibling(std::string& error) const;
    ~FrameEngine();
    FrameEngine(const FrameEngine&) = delete;
    FrameEngine& operator=(const FrameEngine&) = delete;

    // Decodes up to frame `index` and points `picture` at its picture, which stays valid until
    // the next call of the engine. False when the frame cannot be produced; LastError() then
    // says why.
    bool Fetch(uint32_t index, const AVFrame*& picture);
    // Fetch, handing out a new reference to the picture (to keep past the next call).
    bool FetchPicture(uint32_t index, FramePtr& picture);
    // Fetch, watched on its way by `watch`.
    bool FetchWatched(uint32_t index, const AVFrame*& picture, const DecodeWatch& watch);
    // True when fetching frame `index` now decodes forward from where the decoder stands.
    bool Continues(uint32_t index) const
    {
        return index < m_setup.length && CanContinueTo(int64_t{index} + m_hidden);
    }

    // Chunks concealed and lost so far, and the codec's reason of the last failure; safe from
    // any thread.
    DecodeDamage Damage() const { return m_damage->Summary(); }

    const EngineSetup& Setup() const { return m_setup; }
    uint32_t Length() const { return m_setup.length; }
    uint32_t Width() const { return m_setup.width; }
    uint32_t Height() const { return m_setup.height; }
    bool Reorders() const { return m_reorder; }
    AVCodecID CodecId() const { return m_codec->codec_id; }
    // The decoder spreads its work over frame threads of its own.
    bool FrameThreaded() const;
    // Pictures are taken as the container stores them (no decoder at work).
    bool ReadsStored() const { return m_stored; }
    // The keyframe chunks of the container's index, ascending; empty without an index.
    const std::vector<int64_t>& Keyframes() const { return m_keyframes; }
    bool HasIndex() const { return m_source->HasIndex(); }
    // While set, every jump forward past the next frame seeks instead of decoding the frames
    // between (an engine that decodes every other block of a run of an intra-only stream, the
    // blocks between going to another engine). Off by default.
    void SetSeekShortJumps(bool on) { m_seekShortJumps = on; }
    const std::string& LastError() const { return m_error; }
    const EngineStats& Stats() const { return m_stats; }

    // Keyframes only (keyframe_run.cpp).
    //
    // The keyframes of the index whose pictures are frames `first` ... `last`, in order, each
    // with its frame. Without reordering a keyframe's picture is the frame of its chunk. With
    // reordering it is displayed after the leading pictures of its stretch (an open GOP's B
    // pictures that follow it in decode order): how many there are comes from the container's
    // times (PacketSource::LeadingPictures), from straight decoding having seen the stretch
    // open with its keyframe, from the picture types in the packets' headers for codecs whose
    // B pictures are never referred to (MPEG-1, MPEG-2, MPEG-4 Part 2), and where none of these
    // tells, from fetching the stretch's frames as Fetch does until the keyframe's picture comes
    // out. A keyframe whose picture cannot be placed so is left out. Empty without an index.
    std::vector<KeyframePlace> PlaceKeyframes(uint32_t first, uint32_t last);
    // Starts a run of keyframe pictures, decoded from the packets of `chunks` (keyframes of the
    // index, ascending) alone: the decoder is sent those packets and no other, in order, and
    // its frame threads decode the ones after the picture asked for meanwhile. Any other fetch
    // ends the run.
    void BeginKeyframes(std::vector<int64_t> chunks);
    bool InKeyframeRun() const { return m_keys.active; }
    // The picture decoded from keyframe chunk `chunk` of the run (a reference of its own),
    // whatever the decoder says it is. False when the decoder gave none for it (or it is no
    // chunk of the run still ahead); LastError() says why.
    bool FetchKeyframe(int64_t chunk, FramePtr& picture);
    // Ends the run (the next fetch seeks).
    void EndKeyframes();

private:
    enum class Step { Ok, Retry };
    enum class Result { Done, Unavailable, Retry, Abandoned };
    enum class GopState : uint8_t { Unknown, Closed, Open, DirectFailed };

    struct Plan {
        int64_t start = 0;       // chunk to seek to; 0 = the start of the stream
        int64_t sync = 0;        // region start (display index) of the target
        bool anyEntry = false;   // seek to any index entry, not only keyframes
        int64_t skipBefore = 0;  // skip non-reference pictures of chunks before this one
        int64_t directKey = -1;  // a direct seek to this keyframe that must be verified
    };
    struct ReadyRun {
        int64_t display;
        int64_t count;
        FramePtr picture;  // null: the frames cannot be produced
    };
    // Where decoding stands since the last seek; a seek sets it whole.
    struct DecodePosition {
        bool placed = false;        // decoding follows a plan (false before the first)
        bool ended = false;         // the source's data has ended and the decoder is drained
        bool checkLanding = false;  // the next chunk read tells where the seek landed
        int64_t landingLimit = 0;   // ...which must be at or before this chunk
        int64_t readChunk = -1;     // the furthest chunk read
        int64_t skipBefore = 0;     // non-reference pictures of chunks before this are skipped
        int64_t directKey = -1;     // a direct seek to this keyframe, to be verified
        int64_t lastTag = -1;       // the chunk tag of the last picture put out
        std::string readError;      // why the data ended, when a read failed
    };

    FrameEngine(std::unique_ptr<PacketSource> source, const EngineSetup& setup);
    bool OpenDecoder(std::string& error);
    bool CanContinueTo(int64_t index) const;
    Plan PlanSeek(int64_t index, int attempt) const;
    int64_t KeyframeAtOrBefore(int64_t chunk) const;
    bool Position(Plan plan);
    Result DecodeUntil(int64_t index, const AVFrame*& picture);
    Step ReadAndDecode();
    // The source has no more data (`readError`: why, when a read failed): the decoder gives up
    // the pictures it holds back, and null chunks after the last one count when the data
    // ended cleanly.
    Step EndOfInput(const std::string& readError);
    // Sends the chunk just read (in m_packet) to the decoder.
    Step SendChunk(int64_t chunk);
    Step Drain();
    Step Accept(AVFrame* picture);
    void Queue(const std::vector<SlotRun>& runs, const AVFrame* picture);
    // Every decoding failure goes through here: the chunk is counted once as concealed (a
    // picture came out, patched up) or lost (rejected, or no picture), and a failure's reason,
    // the codec's own words, is kept for the message of the frame it costs.
    void Damaged(int64_t chunk, bool concealed, const std::string& reason = {});
    // The message for frame `index`, which the decoder gave no picture for.
    std::string NotDecoded(int64_t index) const;
    // The message for frame `index`, which the data ended before.
    std::string NotInData(int64_t index) const;
    void Learn(const RegionEntry& entry);

    // Keyframes only (keyframe_run.cpp): the leading pictures of the stretch of the `n`-th
    // keyframe, -1 when they cannot be told.
    int64_t LeadingOf(size_t n);
    int64_t LeadingByPictureTypes(int64_t key, int64_t end);
    int64_t LeadingByDecoding(int64_t key, int64_t end);
    // Reads keyframe chunk `chunk` and sends it to the decoder.
    void SendKeyframe(int64_t chunk);
    void DrainKeyframes();
    struct KeyframeRun {
        bool active = false;
        std::vector<int64_t> chunks;  // ascending
        size_t nextSend = 0;          // the next of them to send
        int64_t nextRead = -1;        // the chunk the source reads next (-1: not known)
        bool drained = false;         // the end of the run was sent
        bool sentSinceDrain = false;  // a packet went in since the decoder was last emptied
        std::deque<std::pair<int64_t, FramePtr>> out;  // pictures put out, by their chunks
        std::map<int64_t, std::string> failed;          // chunks that could not be sent, and why
    };

    EngineSetup m_setup;
    // Owners first: destroyed last.
    std::unique_ptr<PacketSource> m_source;
    CodecContextPtr m_codec;
    PacketPtr m_packet;
    FramePtr m_frame;
    FramePtr m_lastPicture;       // the picture put out last (what a null chunk repeats)
    std::deque<ReadyRun> m_ready; // settled frames not yet fetched, in display order
    bool m_stored = false;        // pictures come as the source stores them
    FramePtr m_storedPicture;     // the one handed out last

    // Pictures put out before frame 0 that the container hides: frame i is picture
    // i + m_hidden of the decode, and every index inside the engine counts them.
    int64_t m_hidden = 0;
    bool m_reorder = false;
    bool m_intraOnly = false;
    bool m_canSkip = false;
    std::vector<int64_t> m_keyframes;  // from the container's index
    int64_t m_totalChunks = -1;        // the stream's chunks, null ones included, if known
    SyncPoints m_sync = SyncPoints::EveryChunk();
    std::vector<GopState> m_gops;      // per keyframe region, by SyncPoints::Ordinal
    std::unique_ptr<DisplayOrder> m_order;
    KeyframeRun m_keys;
    std::vector<int64_t> m_leading;  // per keyframe of the index: -2 until told
    int64_t m_placeTag = -1;         // LeadingByDecoding: the keyframe chunk looked for...
    int64_t m_placedAt = -1;         // ...and the display index its picture got

    bool m_seekShortJumps = false;
    bool m_fresh = true;  // the source has read nothing since it was opened
    DecodePosition m_pos;
    std::vector<SlotRun> m_runs;  // scratch
    // Chunks sent since the last seek that their source flagged damaged (AV_PKT_FLAG_CORRUPT),
    // until their picture comes out: it is flagged so too.
    std::set<int64_t> m_flagged;
    const DecodeWatch* m_watch = nullptr;  // the watch of the fetch under way, if any
    std::string m_error;
    EngineStats m_stats;
    // What the decoder could not decode cleanly, read from any thread; shared with a sibling.
    std::shared_ptr<DamageRecord> m_damage = std::make_shared<DamageRecord>();
};

}  // namespace media::decode
