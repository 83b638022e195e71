// The window's frame fetcher: a thread of its own that decodes the frames the window asks for,
// so that the window never waits for a decode.
//
// The newest request wins. A show or step request replaces one still waiting; the one being
// decoded is abandoned for a newer one when the decoder gets there by going on forward (a drag
// ahead) or when the newer one is cached, and finishes otherwise. Saves are never dropped and
// go before waiting shows. While a show is being decoded, a frame decoded on the way to it is
// handed over now and then (about fifteen times a second), under its own index, so a drag
// keeps the preview moving. A step caches the frames just before its target on the way, so
// that the next steps back find them.
//
// Results wait in order until the window takes them; `wake` (called on the fetcher's thread)
// tells the window there are some. Of pictures that only show a frame, the newest replaces an
// older one the window has not taken yet. Every request asked for ends in a result, also one
// that failed on the way (an exception included), with the reason kept for the window's log.
//
// The fetcher decodes with a decoder of its own, opened on its thread at a lower priority
// (which the decoder's own threads inherit): on a machine with few cores the window's thread
// then gets a core as soon as it has an event to handle, however busy the decoder is. A batch
// keeps the window's other decoder at the normal priority.
#pragma once

#include <QImage>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "convert/frame_still.h"
#include "mainwnd/preview_cache.h"
#include "media/frame_source.h"

struct FrameRequest {
    enum class Kind {
        Show,  // the slider, and opening a file
        Step,  // "," and "."
        Save,  // Save Just This Frame: fetched whole and written
    };
    Kind kind = Kind::Show;
    uint32_t frame = 0;
    // Save: the rate checked before writing, and where the still goes (a file name, or a
    // folder for the timecode name).
    double fps = 0.0;
    std::string fileName;
    std::string directory;
    // The caller's count of frames put on show when it asked (given back with the result).
    uint64_t shownBefore = 0;
};

struct FetchedFrame {
    enum class Outcome {
        Shown,        // `picture` is frame `frame`'s
        Unreadable,   // the frame cannot be produced
        RateRefused,  // a save whose rate cannot name frames: nothing written, nothing drawn
        Written,      // a save written under `fileName`
        WriteFailed,  // a save that could not be written under `fileName`
    };
    Outcome outcome = Outcome::Shown;
    FrameRequest::Kind kind = FrameRequest::Kind::Show;
    uint32_t frame = 0;
    bool requested = true;  // the frame asked for; false for one decoded on the way to it
    QImage picture;         // at the preview box's size; null when none could be made
    std::string fileName;
    uint64_t shownBefore = 0;  // the request's
    // Unreadable, WriteFailed: the decoder's reason or what went wrong on the way, for a
    // debug log; WriteFailed: errno of the failed write (0: the system gave no reason).
    std::string detail;
    int error = 0;
};

class FrameFetcher {
public:
    // Fetches frames of `stream` made into stills as `options` say (pictures at the still's
    // size, saves as the still) until destroyed; the stream must outlive the fetcher.
    FrameFetcher(media::VideoStream& stream, const media::PictureOptions& options, std::function<void()> wake,
                 size_t cacheBudget = PreviewCache::kDefaultBudget);
    // Drops waiting requests, abandons a show or step being decoded, lets a save being written
    // finish, and joins the thread.
    ~FrameFetcher();
    FrameFetcher(const FrameFetcher&) = delete;
    FrameFetcher& operator=(const FrameFetcher&) = delete;

    void Request(FrameRequest request);
    // The oldest result not taken yet.
    std::optional<FetchedFrame> Take();
    // Drops waiting shows and steps, abandons one being decoded, and returns once waiting
    // saves are done and the thread is idle (before a batch takes the cores).
    void Settle();
    // Nothing waiting, nothing being fetched, no result untaken.
    bool Idle() const;

    size_t CacheBytes() const { return m_cacheBytes; }
    size_t CacheBudget() const { return m_cache.Budget(); }

    // Called on the fetcher's thread before it decodes a frame that it does not have cached
    // (tests count decodes and hold the fetcher there). Set it while no fetcher is busy.
    using DecodeHook = std::function<void(const FrameRequest&)>;
    static void SetDecodeHook(DecodeHook hook);

private:
    void Run();
    void Serve(const FrameRequest& request);
    void ServeSave(const FrameRequest& request);
    // Posts that `request` failed: its frame cannot be produced, for the reason `detail`.
    void PostUnreadable(const FrameRequest& request, const std::string& detail);
    // True when the show or step `current` should give way (called between chunks).
    bool Overtaken(const FrameRequest& current);
    // The preview picture of frame `frame` from its DIB rows, kept in the cache; null when
    // there is no memory for it.
    QImage PictureOf(uint32_t frame, const uint8_t* rows);
    void Keep(uint32_t frame, const QImage& picture);
    void Post(FetchedFrame result);

    media::VideoStream& m_stream;
    std::unique_ptr<media::FrameSource> m_source;  // the thread's own; null if it failed
    const media::PictureOptions m_options;
    const std::function<void()> m_wake;

    // The thread's own.
    PreviewCache m_cache;
    std::chrono::steady_clock::time_point m_lastPost{};
    std::atomic<size_t> m_cacheBytes{0};

    mutable std::mutex m_mutex;  // guards what follows
    std::condition_variable m_changed;
    std::optional<FrameRequest> m_latest;  // the newest show or step waiting
    std::deque<FrameRequest> m_saves;
    std::deque<FetchedFrame> m_results;
    bool m_busy = false;        // a request is being served
    bool m_settling = false;
    bool m_stopping = false;
    bool m_wakeSent = false;    // results wait and the window has been told

    std::thread m_thread;  // last: starts once everything above exists
};
