// The window's opening of a video file, off the user-interface thread: the stream
// (media::VideoStream::Open, with any pass over the file it needs) and the batch's decoder, so
// that the window never waits for a file.
//
// A thread of its own an open. Not the frame fetcher's: the fetcher belongs to an open stream
// (it is made from one, and goes with it), and an open has none yet; and a thread shared by
// the opens would make a newer one wait behind the read that an older, cancelled one is still
// blocked in (a slow disk can hold one for seconds). With a thread an open, the newest open
// wins at once: Start cancels the open under way (its thread reads the cancel flag between
// packets and chunks, ends, and drops what it made on its own thread) and starts the new one
// without waiting for the old one to end. An ended thread is joined on the next call that looks
// (a join that no longer waits), the rest when the opener is destroyed.
//
// The opening threads keep the normal priority (the fetcher's run lower): the batch's decoder
// opened on them starts its frame threads there, and those must not run below the window's
// conversion.
//
// The result and the progress of the open under way wait until the window takes them; `wake`
// (called on an opening thread) tells the window there is something, once until it takes it.
// Plain C++; the window says how it is woken.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media/frame_source.h"
#include "media/video_stream.h"

// What an open made.
struct OpenedFile {
    std::string path;
    // Null when the file could not be opened (`failure` says why).
    std::unique_ptr<media::VideoStream> stream;
    media::OpenFailure failure;
    // The batch's decoder (FrameSourceUse::Batches); null when there is no stream, when the
    // stream has no frames (nothing is decoded then), or when it cannot be opened
    // (`decoderError` says why).
    std::unique_ptr<media::FrameSource> batch;
    std::string decoderError;
};

// How far the pass of the open under way has come: `done` of `total` bytes.
struct OpenProgress {
    int64_t done = 0;
    int64_t total = 0;
};

// What the window takes in one round.
struct OpenerMail {
    std::optional<OpenProgress> progress;  // the newest report, when one came since the last take
    std::optional<OpenedFile> result;      // the open under way has ended: what it made
};

class FileOpener {
public:
    explicit FileOpener(std::function<void()> wake);
    // Cancels every open and joins their threads (each ends at its next packet or chunk).
    ~FileOpener();
    FileOpener(const FileOpener&) = delete;
    FileOpener& operator=(const FileOpener&) = delete;

    // Opens the file at `path` on a thread of its own; cancels the open under way first (what
    // it makes is dropped, unseen). The batch's decoder shows HDR as `hdr` asks; a stream that
    // cannot be shown so (Dolby Vision without a compatible base layer, as SDR) is opened as
    // stored all the same, for the window to say why its stills are refused while that choice
    // stands.
    void Start(const std::string& path, media::HdrMode hdr = media::HdrMode::Sdr);
    // Cancels the open under way and drops a result not taken yet.
    void Cancel();
    // An open started and not cancelled whose result the window has not taken yet.
    bool UnderWay() const;
    // Some opening thread has not ended yet (cancelled ones included); joins those that have.
    bool Running();

    // The progress and result of the open under way since the last take.
    OpenerMail Take();

    // Called on an opening thread after each progress report of its pass has been posted,
    // with the open's cancel flag (tests hold an open there, as a slow disk would). Each open
    // keeps the one set when it started.
    using PassObserver = std::function<void(const std::string& path, int64_t done, int64_t total,
                                            const std::atomic<bool>& cancelled)>;
    void SetPassObserver(PassObserver observer) { m_passObserver = std::move(observer); }

private:
    struct Job;

    void Run(const std::shared_ptr<Job>& job);
    void Posted(const std::shared_ptr<Job>& job, int64_t done, int64_t total);
    void Finish(const std::shared_ptr<Job>& job, OpenedFile made);
    // Called with m_mutex held: whether a wake-up must be sent now (then it counts as sent).
    bool NeedsWake();
    // Joins the threads whose open has ended.
    void JoinEnded();

    const std::function<void()> m_wake;
    PassObserver m_passObserver;  // the window's thread's: copied into each open

    mutable std::mutex m_mutex;  // guards what follows
    std::shared_ptr<Job> m_current;  // the open under way (null: none, or it was cancelled)
    std::optional<OpenProgress> m_progress;
    std::optional<OpenedFile> m_result;
    bool m_wakeSent = false;  // something waits and the window has been told
    std::vector<std::pair<std::shared_ptr<Job>, std::thread>> m_threads;
};
