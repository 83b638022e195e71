/*
 * Carries edits from the worker thread to the window thread under one mutex. Post and PostAndWait
 * append to m_edits and, through NeedsWake, call the wake function at most once per round, outside
 * the lock. TakeAll swaps the whole vector out and re-arms waking. One picture buffer goes back
 * and forth: PictureBuffer lends m_spare only when no picture is pending and the interval has
 * passed, and ReturnPictureBuffer gives it back and recomputes whether a picture is still pending.
 * StartRun clears what a previous run left.
 */
#include "mainwnd/worker_mailbox.h"

#include <algorithm>
#include <utility>

namespace {

bool IsPicture(const WorkerEdit& edit)
{
    return std::holds_alternative<workermail::FramePicture>(edit);
}

}  // namespace

WorkerMailbox::WorkerMailbox(std::function<void()> wake) : m_wake(std::move(wake)) {}

bool WorkerMailbox::NeedsWake(std::chrono::milliseconds notBefore)
{
    // A queued wake already covers this edit, because TakeAll takes every edit. Only TakeAll
    // clears this flag.
    if (m_wakePosted)
        return false;
    const auto now = Clock::now();
    // With notBefore 0 this never holds, since a steady clock does not go back. With 50 ms and a
    // wake 30 ms ago, no wake is queued.
    if (m_lastWake && now - *m_lastWake < notBefore)
        return false;
    m_wakePosted = true;
    m_lastWake = now;
    return true;
}

void WorkerMailbox::Post(WorkerEdit edit, std::chrono::milliseconds notBefore)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (IsPicture(edit)) {
            // PictureBuffer refuses while this is set, until ReturnPictureBuffer or a drop clears
            // it.
            m_picturePending = true;
            m_lastPicture = Clock::now();
        }
        m_edits.push_back(std::move(edit));
        wake = NeedsWake(notBefore);
    }
    if (wake)
        m_wake();
}

void WorkerMailbox::PostAndWait(std::function<void()> call)
{
    bool done = false;
    std::unique_lock lock(m_mutex);
    // The lambda runs on the window thread. `done` lives on this stack frame, which stays alive
    // because this call does not return until `done` is true.
    m_edits.push_back(workermail::WaitedCall{[this, &done, call = std::move(call)] {
        call();
        std::lock_guard doneLock(m_mutex);
        done = true;
        m_callDone.notify_all();
    }});
    // A zero delay is never throttled, so this only skips when a wake is already queued.
    if (NeedsWake(std::chrono::milliseconds{0})) {
        lock.unlock();
        m_wake();
        lock.lock();
    }
    // Waiting releases the mutex, so the window can take the mail and lock it in the lambda. The
    // predicate covers spurious wake-ups.
    m_callDone.wait(lock, [&done] { return done; });
}

void WorkerMailbox::SetFrameDone(uint32_t frame)
{
    std::lock_guard lock(m_mutex);
    m_frameDone = frame;
}

std::optional<std::vector<uint8_t>> WorkerMailbox::PictureBuffer(Clock::duration interval)
{
    std::lock_guard lock(m_mutex);
    if (m_picturePending || (m_lastPicture && Clock::now() - *m_lastPicture < interval))
        return std::nullopt;
    // Leaves m_spare empty, and the very first call gets an empty vector.
    return std::exchange(m_spare, {});
}

void WorkerMailbox::DropPictures()
{
    std::lock_guard lock(m_mutex);
    DropPicturesLocked();
}

void WorkerMailbox::DropPicturesLocked()
{
    std::erase_if(m_edits, IsPicture);
    m_picturePending = false;
}

WorkerMail WorkerMailbox::TakeAll()
{
    WorkerMail mail;
    std::lock_guard lock(m_mutex);
    // Cleared here so the next Post wakes the window again.
    m_wakePosted = false;
    mail.edits.swap(m_edits);
    mail.frameDone = std::exchange(m_frameDone, std::nullopt);
    return mail;
}

void WorkerMailbox::ReturnPictureBuffer(std::vector<uint8_t> rows)
{
    std::lock_guard lock(m_mutex);
    m_spare = std::move(rows);
    // Stays pending when a later picture still waits untaken.
    m_picturePending = std::any_of(m_edits.begin(), m_edits.end(), IsPicture);
}

void WorkerMailbox::StartRun()
{
    std::lock_guard lock(m_mutex);
    DropPicturesLocked();
    // So the new run's first picture is not held back by the last one's time.
    m_lastPicture.reset();
}
