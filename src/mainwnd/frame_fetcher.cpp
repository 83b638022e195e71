#include "mainwnd/frame_fetcher.h"

#include <QDebug>

#include <sys/resource.h>
#include <unistd.h>

#include <new>
#include <utility>

#include "convert/frame_still.h"
#include "convert/still_colour.h"
#include "convert/still_namer.h"
#include "convert/still_origin.h"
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

}  // namespace

FrameFetcher::FrameFetcher(media::VideoStream& stream, const media::PictureOptions& options,
                           std::function<void()> wake, size_t cacheBudget, DecodeObserver observer)
    : m_stream(stream), m_options(options), m_observer(std::move(observer)), m_cache(cacheBudget),
      m_mail(std::move(wake)), m_thread([this] { Run(); })
{
}

FrameFetcher::~FrameFetcher()
{
    m_mail.Stop();
    m_thread.join();
}

void FrameFetcher::Run()
{
    // A nice value of 10 on this thread alone (Linux keeps one per thread); the decoder opened
    // here starts its threads with it.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNiceness);
    std::string openError;
    // Opened as the options show HDR: a stream that cannot be shown otherwise (one the batch's
    // decoder holds as stored) opens at all.
    m_source = media::FrameSource::Open(m_stream, &openError, media::FrameSourceUse::Fetches, m_options.hdr);
    if (!m_source)
        qDebug() << "no decoder for the window's frames:" << openError.c_str();
    // The window has checked that the stream serves the options (on the batch's decoder).
    if (m_source && !(m_options == media::PictureOptions{}) && !m_source->SetPictureOptions(m_options, openError))
        qDebug() << "the window's frames keep the stored pictures:" << openError.c_str();
    struct Closing {
        std::unique_ptr<media::FrameSource>& source;
        ~Closing() { source.reset(); }  // on this thread, with its decoder threads
    } closing{m_source};

    while (std::optional<FrameRequest> next = m_mail.Next()) {
        const FrameRequest& request = *next;
        try {
            if (!m_source)
                PostUnreadable(request, "no decoder: " + openError);
            else if (request.kind == FrameRequest::Kind::Save)
                ServeSave(request);
            else
                Serve(request);
        } catch (const std::exception& e) {
            // Out of memory on the way (or an observer that threw): the request fails, and
            // the window says so.
            try {
                PostUnreadable(request, e.what());
            } catch (const std::exception&) {
                // Not even the result could be made: nothing is left to tell the window with.
            }
        }
        m_mail.Served();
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

    if (m_observer)
        m_observer(request);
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
    if (m_observer)
        m_observer(request);
    // The still as a batch writes it (16 bits where asked for), not the window's DIB.
    const uint8_t* rows = m_source->GetStill(request.frame);
    if (!rows) {
        PostUnreadable(request, m_source->LastError());
        return;
    }
    FrameStill still;
    try {
        stills::StillText text;
        if (request.still.provenance) {
            const StillNamer namer(m_stream, {}, stills::DefaultNamePattern(), request.still.format, request.source);
            text = StillOriginText(namer, request.source, request.frame, m_source->Options());
        }
        still = WriteFrameStill(request.directory.empty() ? nullptr : request.directory.c_str(),
                                request.fileName.empty() ? nullptr : request.fileName.c_str(),
                                request.frame, request.fps, m_source->StillWidth(),
                                m_source->StillHeight(), rows, m_source->StillLayout(),
                                WithStillColour(request.still, *m_source), &text);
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
    if (m_mail.Ending())
        return true;
    const std::optional<uint32_t> newer = m_mail.WaitingShow();
    if (!newer || *newer == current.frame)
        return false;
    // Give way where nothing is lost: the newer frame is cached, or the decoder reaches it by
    // going on forward. Otherwise this frame, already under way, is finished first.
    return m_cache.Contains(*newer) || m_source->Continues(*newer);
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
    if (result.kind != FrameRequest::Kind::Save)
        m_lastPost = Clock::now();
    m_mail.Post(std::move(result));
}
