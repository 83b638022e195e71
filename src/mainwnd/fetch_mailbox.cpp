#include "mainwnd/fetch_mailbox.h"

#include <utility>

namespace {

// A result that only puts a frame on show: a newer one may take its place untaken. A step's
// own frame is kept (the window counts the steps it has shown).
bool ShowsOnly(const FetchedFrame& f)
{
    return f.outcome == FetchedFrame::Outcome::Shown && f.kind != FrameRequest::Kind::Save &&
           !(f.kind == FrameRequest::Kind::Step && f.requested);
}

}  // namespace

FetchMailbox::FetchMailbox(std::function<void()> wake) : m_wake(std::move(wake)) {}

void FetchMailbox::Request(FrameRequest request)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        if (request.kind == FrameRequest::Kind::Save)
            m_saves.push_back(std::move(request));
        else
            m_latest = std::move(request);
    }
    m_changed.notify_all();
}

std::optional<FetchedFrame> FetchMailbox::Take()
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

void FetchMailbox::Settle()
{
    std::unique_lock lock(m_mutex);
    m_latest.reset();
    m_settling = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_stopping || (!m_busy && m_saves.empty()); });
    m_settling = false;
}

bool FetchMailbox::Idle() const
{
    std::lock_guard lock(m_mutex);
    return !m_busy && !m_latest && m_saves.empty() && m_results.empty();
}

void FetchMailbox::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_latest.reset();
        m_saves.clear();
    }
    m_changed.notify_all();
}

std::optional<FrameRequest> FetchMailbox::Next()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopping || m_latest || !m_saves.empty(); });
    if (m_stopping)
        return std::nullopt;
    FrameRequest request;
    if (!m_saves.empty()) {
        request = std::move(m_saves.front());
        m_saves.pop_front();
    } else {
        request = std::move(*m_latest);
        m_latest.reset();
    }
    m_busy = true;
    return request;
}

void FetchMailbox::Served()
{
    {
        std::lock_guard lock(m_mutex);
        m_busy = false;
    }
    m_changed.notify_all();
}

bool FetchMailbox::Ending() const
{
    std::lock_guard lock(m_mutex);
    return m_stopping || m_settling;
}

std::optional<uint32_t> FetchMailbox::WaitingShow() const
{
    std::lock_guard lock(m_mutex);
    if (!m_latest)
        return std::nullopt;
    return m_latest->frame;
}

void FetchMailbox::Post(FetchedFrame result)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_results.empty() && ShowsOnly(m_results.back()) && result.outcome == FetchedFrame::Outcome::Shown)
            m_results.back() = std::move(result);
        else
            m_results.push_back(std::move(result));
        wake = !m_wakeSent;
        m_wakeSent = true;
    }
    if (wake && m_wake)
        m_wake();
}
