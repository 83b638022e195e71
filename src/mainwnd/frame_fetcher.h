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
// tells the window there are some. The requests and results go through a FetchMailbox; the
// fetcher is the thread's work. Every request asked for ends in a result, also one that failed
// on the way (an exception included), with the reason kept for the window's log.
//
// The fetcher decodes with a decoder of its own, opened on its thread at a lower priority
// (which the decoder's own threads inherit): on a machine with few cores the window's thread
// then gets a core as soon as it has an event to handle, however busy the decoder is. A batch
// keeps the window's other decoder at the normal priority.
#pragma once

#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "mainwnd/fetch_mailbox.h"
#include "mainwnd/frame_requests.h"
#include "mainwnd/preview_cache.h"
#include "media/frame_source.h"

class FrameFetcher {
public:
    // Called on the fetcher's thread before it decodes a frame it does not have cached (a
    // show or step) or fetches a still to save. It may hold the thread there, or throw: the
    // request then fails as one that ran out of memory on the way does.
    using DecodeObserver = std::function<void(const FrameRequest&)>;

    // Fetches frames of `stream` made into stills as `options` say (pictures at the still's
    // size, saves as the still) until destroyed; the stream must outlive the fetcher.
    FrameFetcher(media::VideoStream& stream, const media::PictureOptions& options, std::function<void()> wake,
                 size_t cacheBudget = PreviewCache::kDefaultBudget, DecodeObserver observer = {});
    // Drops waiting requests, abandons a show or step being decoded, lets a save being written
    // finish, and joins the thread.
    ~FrameFetcher();
    FrameFetcher(const FrameFetcher&) = delete;
    FrameFetcher& operator=(const FrameFetcher&) = delete;

    void Request(FrameRequest request) { m_mail.Request(std::move(request)); }
    // The oldest result not taken yet.
    std::optional<FetchedFrame> Take() { return m_mail.Take(); }
    // Drops waiting shows and steps, abandons one being decoded, and returns once waiting
    // saves are done and the thread is idle (before a batch takes the cores).
    void Settle() { m_mail.Settle(); }
    // Nothing waiting, nothing being fetched, no result untaken.
    bool Idle() const { return m_mail.Idle(); }

    size_t CacheBytes() const { return m_cacheBytes; }
    size_t CacheBudget() const { return m_cache.Budget(); }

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
    const DecodeObserver m_observer;

    // The thread's own.
    PreviewCache m_cache;
    std::chrono::steady_clock::time_point m_lastPost{};
    std::atomic<size_t> m_cacheBytes{0};

    FetchMailbox m_mail;

    std::thread m_thread;  // last: starts once everything above exists
};
