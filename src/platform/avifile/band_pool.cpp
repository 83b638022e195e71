/*
 * Runs numbered bands of a job on a process-wide set of helper threads, while the calling thread
 * works bands too and then waits for the rest. Jobs wait in a queue under one mutex; m_work wakes
 * helpers and m_finished wakes the waiting caller.
 */
#include "platform/avifile/band_pool.h"

#include <algorithm>
#include <system_error>

namespace platform::avi {

BandPool& BandPool::Shared()
{
    // The caller is also a worker, hence the minus one; e.g. 12 cores give 7 helpers, and a
    // reported 0 gives none.
    static BandPool pool(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8) - 1);
    return pool;
}

BandPool::BandPool(size_t helpers)
{
    try {
        for (size_t i = 0; i < helpers; ++i)
            m_helpers.emplace_back(&BandPool::Help, this);
    } catch (const std::system_error&) {
        // No more threads: the callers do the work of the missing helpers themselves.
    }
}

BandPool::~BandPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    for (std::thread& t : m_helpers)
        t.join();
}

bool BandPool::RunOne(Job& job, std::unique_lock<std::mutex>& lock)
{
    if (job.next == job.count)
        return false;
    const size_t index = job.next++;
    // Once its last band is handed out, the job leaves the queue, so helpers never pick an
    // exhausted job.
    if (job.next == job.count)
        m_jobs.erase(std::find(m_jobs.begin(), m_jobs.end(), &job));
    // Unlocked while the band runs, so other threads can take bands at the same time.
    lock.unlock();
    (*job.band)(index);
    lock.lock();
    ++job.finished;
    if (job.finished == job.count)
        m_finished.notify_all();
    return true;
}

void BandPool::Run(size_t count, const std::function<void(size_t)>& band)
{
    if (count == 0)
        return;
    if (count == 1 || m_helpers.empty()) {
        for (size_t i = 0; i < count; ++i)
            band(i);
        return;
    }
    Job job;
    job.band = &band;
    job.count = count;
    std::unique_lock lock(m_mutex);
    m_jobs.push_back(&job);
    m_work.notify_all();
    while (RunOne(job, lock)) {
    }
    // The Job lives on this stack, so Run must not return while a helper still runs one of its
    // bands.
    m_finished.wait(lock, [&] { return job.finished == job.count; });
}

void BandPool::Help()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_stop)
            return;
        RunOne(*m_jobs.front(), lock);
    }
}

}  // namespace platform::avi
