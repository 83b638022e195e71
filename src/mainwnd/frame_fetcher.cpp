#include "mainwnd/frame_fetcher.h"

#include <QDebug>

#include <sys/resource.h>
#include <unistd.h>

#include <new>
#include <utility>

#include "mainwnd/preview_picture.h"

namespace {

using Clock = std::chrono::steady_clock;

// While a show is decoded, a frame on the way is handed over at most this often.
constexpr std::chrono::milliseconds kPassingInterval{66};
// A step caches this many frames before its target on the way.
constexpr uint32_t kStepWindow = 64;
// The fetcher's priority below the window's (nice values: 0 normal, 19 lowest).
constexpr int kNiceness = 10;

// Where a frame source's DIB has its pixel rows: after its 40-byte header (no colour table).
const uint8_t* DibRows(const uint8_t* dib) { return dib + pixels::kDibHeaderSize; }

FrameFetcher::DecodeHook& TheDecodeHook()
{
    static FrameFetcher::DecodeHook hook;
    return hook;
}

}  // namespace

void FrameFetcher::SetDecodeHook(DecodeHook hook) { TheDecodeHook() = std::move(hook); }

FrameFetcher::FrameFetcher(media::VideoStream& stream, const media::PictureOptions& options,
                           std::function<void()> wake, size_t cacheBudget)
    : m_stream(stream), m_options(options), m_wake(std::move(wake)),
      m_cache(cacheBudget), m_thread([this] { Run(); })
{
}

FrameFetcher::~FrameFetcher()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_latest.reset();
        m_saves.clear();
    }
    m_changed.notify_all();
    m_thread.join();
}

void FrameFetcher::Request(FrameRequest request)
{
    {
        std::lock_guard lock(m_mutex);
        if (request.kind == FrameRequest::Kind::Save)
            m_saves.push_back(std::move(request));
        else
            m_latest = std::move(request);
    }
    m_changed.notify_all();
}

std::optional<FetchedFrame> FrameFetcher::Take()
{
    std::lock_guard lock(m_mutex);
    if (m_results.empty()) {
        m_wakeSent = false;
        return std::nullopt;
    }
    FetchedFrame result = std::move(m_results.front());
    m_results.pop_front();
    if (m_results.empty())
        m_wakeSent = false;
    return result;
}

void FrameFetcher::Settle()
{
    std::unique_lock lock(m_mutex);
    m_latest.reset();
    m_settling = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_busy && m_saves.empty(); });
    m_settling = false;
}

bool FrameFetcher::Idle() const
{
    std::lock_guard lock(m_mutex);
    return !m_busy && !m_latest && m_saves.empty() && m_results.empty();
}

void FrameFetcher::Run()
{
    // A nice value of 10 on this thread alone (Linux keeps one per thread); the decoder opened
    // here starts its threads with it.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNiceness);
    std::string openError;
    m_source = media::FrameSource::Open(m_stream, &openError);
    if (!m_source)
        qDebug() << "no decoder for the window's frames:" << openError.c_str();
    // The window has checked that the stream serves the options (on the batch's decoder).
    if (m_source && !(m_options == media::PictureOptions{}) && !m_source->SetPictureOptions(m_options, openError))
        qDebug() << "the window's frames keep the stored pictures:" << openError.c_str();
    struct Closing {
        std::unique_ptr<media::FrameSource>& source;
        ~Closing() { source.reset(); }  // on this thread, with its decoder threads
    } closing{m_source};

    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || m_latest || !m_saves.empty(); });
        if (m_stopping)
            return;
        FrameRequest request;
        if (!m_saves.empty()) {
            request = std::move(m_saves.front());
            m_saves.pop_front();
        } else {
            request = std::move(*m_latest);
            m_latest.reset();
        }
        m_busy = true;
        lock.unlock();
        try {
            if (!m_source)
                PostUnreadable(request, "no decoder: " + openError);
            else if (request.kind == FrameRequest::Kind::Save)
                ServeSave(request);
            else
                Serve(request);
        } catch (const std::exception& e) {
            // Out of memory on the way (or a decode hook that threw): the request fails, and
            // the window says so.
            try {
                PostUnreadable(request, e.what());
            } catch (const std::exception&) {
                // Not even the result could be made: nothing is left to tell the window with.
            }
        }
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

void FrameFetcher::Serve(const FrameRequest& request)
{
    FetchedFrame result;
    result.kind = request.kind;
    result.frame = request.frame;

    result.picture = m_cache.Find(request.frame);
    if (!result.picture.isNull()) {
        Post(std::move(result));
        return;
    }

    if (TheDecodeHook())
        TheDecodeHook()(request);
    media::FetchWatch watch;
    watch.abandon = [this, &request] { return Overtaken(request); };
    if (request.kind == FrameRequest::Kind::Step) {
        // The frames just before a step's target: the next steps back find them here.
        watch.wants = [&request](uint32_t index) {
            return index < request.frame && request.frame - index <= kStepWindow;
        };
        watch.passing = [this](uint32_t index, const uint8_t* dib) {
            PictureOf(index, DibRows(dib));
        };
    } else {
        // Now and then a frame on the way goes on show, under its own index.
        watch.wants = [this](uint32_t) { return Clock::now() - m_lastPost >= kPassingInterval; };
        watch.passing = [this, &request](uint32_t index, const uint8_t* dib) {
            FetchedFrame passed;
            passed.kind = request.kind;
            passed.frame = index;
            passed.requested = false;
            passed.picture = PictureOf(index, DibRows(dib));
            if (passed.picture.isNull())
                return;
            Post(std::move(passed));
        };
    }

    const uint8_t* dib = m_source->GetFrame(request.frame, watch);
    if (!dib) {
        if (m_source->Abandoned())
            return;  // a newer request is served instead
        PostUnreadable(request, m_source->LastError());
        return;
    }
    result.picture = PictureOf(request.frame, DibRows(dib));
    Post(std::move(result));
}

void FrameFetcher::ServeSave(const FrameRequest& request)
{
    FetchedFrame result;
    result.kind = request.kind;
    result.frame = request.frame;
    result.shownBefore = request.shownBefore;
    if (TheDecodeHook())
        TheDecodeHook()(request);
    // The still as a batch writes it (16 bits where asked for), not the window's DIB.
    const uint8_t* rows = m_source->GetStill(request.frame);
    if (!rows) {
        PostUnreadable(request, m_source->LastError());
        return;
    }
    FrameStill still;
    try {
        still = WriteFrameStill(request.directory.empty() ? nullptr : request.directory.c_str(),
                                request.fileName.empty() ? nullptr : request.fileName.c_str(),
                                request.frame, request.fps, m_source->StillWidth(),
                                m_source->StillHeight(), rows, m_source->StillLayout());
    } catch (const std::exception& e) {
        // Out of memory for the name or the writer's buffers: nothing was written.
        still.outcome = StillOutcome::WriteFailed;
        still.name = request.fileName.empty() ? request.directory : request.fileName;
        result.detail = e.what();
    }
    switch (still.outcome) {
    case StillOutcome::RateRefused:
        result.outcome = FetchedFrame::Outcome::RateRefused;
        break;
    case StillOutcome::Written:
        result.outcome = FetchedFrame::Outcome::Written;
        break;
    case StillOutcome::WriteFailed:
        result.outcome = FetchedFrame::Outcome::WriteFailed;
        break;
    }
    result.fileName = still.name;
    result.error = still.error;
    if (result.outcome != FetchedFrame::Outcome::RateRefused) {
        // The frame on hand, turned into the window's layout: nothing is decoded again.
        if (const uint8_t* dib = m_source->GetFrame(request.frame))
            result.picture = PictureOf(request.frame, DibRows(dib));
    }
    Post(std::move(result));
}

void FrameFetcher::PostUnreadable(const FrameRequest& request, const std::string& detail)
{
    FetchedFrame failed;
    failed.outcome = FetchedFrame::Outcome::Unreadable;
    failed.kind = request.kind;
    failed.frame = request.frame;
    failed.shownBefore = request.shownBefore;
    failed.detail = detail;
    Post(std::move(failed));
}

bool FrameFetcher::Overtaken(const FrameRequest& current)
{
    std::lock_guard lock(m_mutex);
    if (m_stopping || m_settling)
        return true;
    if (!m_latest || m_latest->frame == current.frame)
        return false;
    // Give way where nothing is lost: the newer frame is cached, or the decoder reaches it by
    // going on forward. Otherwise this frame, already under way, is finished first.
    return m_cache.Contains(m_latest->frame) || m_source->Continues(m_latest->frame);
}

QImage FrameFetcher::PictureOf(uint32_t frame, const uint8_t* rows)
{
    QImage picture;
    try {
        picture = PreviewPicture(rows, m_source->StillWidth(), m_source->StillHeight(), pixels::FrameLayout::Dib);
        if (!picture.isNull())
            Keep(frame, picture);
    } catch (const std::bad_alloc&) {
        // No memory for the picture (the window then says it cannot make one) or for its
        // place in the cache (it is shown without being kept).
    }
    return picture;
}

void FrameFetcher::Keep(uint32_t frame, const QImage& picture)
{
    m_cache.Insert(frame, picture);
    m_cacheBytes = m_cache.Bytes();
}

void FrameFetcher::Post(FetchedFrame result)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (result.kind != FrameRequest::Kind::Save)
            m_lastPost = Clock::now();
        // A picture that only shows a frame replaces one of the same kind the window has not
        // taken yet: the newest wins.
        const auto showsOnly = [](const FetchedFrame& f) {
            return f.outcome == FetchedFrame::Outcome::Shown &&
                   f.kind != FrameRequest::Kind::Save &&
                   !(f.kind == FrameRequest::Kind::Step && f.requested);
        };
        if (!m_results.empty() && showsOnly(m_results.back()) &&
            result.outcome == FetchedFrame::Outcome::Shown)
            m_results.back() = std::move(result);
        else
            m_results.push_back(std::move(result));
        wake = !m_wakeSent;
        m_wakeSent = true;
    }
    if (wake && m_wake)
        m_wake();
}
