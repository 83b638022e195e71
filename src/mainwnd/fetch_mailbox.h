// The window's requests and the frame fetcher's results, handed between the window's thread and
// the fetcher's under the mailbox's own mutex. Plain C++ (QImage aside, which the results
// carry); the window says how it is woken.
//
// Requests in: the newest show or step wins (it replaces one still waiting), saves wait in the
// order asked and are never dropped but by Stop, and they go before a waiting show or step.
// Results out: in the order posted; of results that only show a frame, the newest replaces an
// older one the window has not taken yet. The first result after the window has emptied the
// box wakes it (one wake-up for all the results of a round).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "mainwnd/frame_requests.h"

class FetchMailbox {
public:
    // `wake` is called on the fetcher's thread, without the mailbox's mutex held, to have the
    // window call Take on its own thread.
    explicit FetchMailbox(std::function<void()> wake);
    FetchMailbox(const FetchMailbox&) = delete;
    FetchMailbox& operator=(const FetchMailbox&) = delete;

    // --- the window ---

    void Request(FrameRequest request);
    // The oldest result not taken yet.
    std::optional<FetchedFrame> Take();
    // Drops the waiting show or step, has the one being served give way (Ending), and returns
    // once the waiting saves are served and the fetcher is between requests.
    void Settle();
    // Nothing waiting, nothing being served, no result untaken.
    bool Idle() const;
    // Drops every waiting request; from now on Next gives nothing (a fetcher waiting in it
    // returns) and Ending holds.
    void Stop();

    // --- the fetcher's thread ---

    // Waits for a request and hands it over (a save first): it counts as being served until
    // Served. Nothing once stopped.
    std::optional<FrameRequest> Next();
    void Served();
    // The show or step being served should give way at once: the fetcher stops or settles.
    bool Ending() const;
    // The frame of the show or step waiting, if one does.
    std::optional<uint32_t> WaitingShow() const;
    // Adds a result, and wakes the window unless a wake-up is already on its way.
    void Post(FetchedFrame result);

private:
    const std::function<void()> m_wake;

    mutable std::mutex m_mutex;  // guards what follows
    std::condition_variable m_changed;
    std::optional<FrameRequest> m_latest;  // the newest show or step waiting
    std::deque<FrameRequest> m_saves;
    std::deque<FetchedFrame> m_results;
    bool m_busy = false;      // a request is being served
    bool m_settling = false;
    bool m_stopping = false;
    bool m_wakeSent = false;  // results wait and the window has been told
};
