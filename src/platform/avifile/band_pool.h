// A few threads shared by the whole process that help cut work into bands: a picture's colour
// conversion is split into bands of rows, and the thread that asks converts bands itself while
// the helpers take the others. The caller never waits for a helper that has not started: a band
// nobody has taken yet is taken by the caller. Several callers may run at once (the read-ahead
// thread and the thread that writes the stills each convert pictures); their bands queue up.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::avi {

class BandPool {
public:
    // The process's pool: one helper fewer than the machine has cores.
    static BandPool& Shared();

    explicit BandPool(size_t helpers);
    ~BandPool();
    BandPool(const BandPool&) = delete;
    BandPool& operator=(const BandPool&) = delete;

    // Threads that can work on one job at once: the caller and the helpers.
    size_t Threads() const { return m_helpers.size() + 1; }

    // Calls `band(0)` ... `band(count - 1)`, each once, on this thread and the helpers, and
    // returns when all have returned. `band` must not throw.
    void Run(size_t count, const std::function<void(size_t)>& band);

private:
    struct Job {
        const std::function<void(size_t)>* band = nullptr;
        size_t count = 0;
        size_t next = 0;      // the first band not yet taken
        size_t finished = 0;  // bands that have returned
    };
    // Takes the next band of `job` and runs it, the lock released meanwhile; false when every
    // band of it has been taken.
    bool RunOne(Job& job, std::unique_lock<std::mutex>& lock);
    void Help();

    std::mutex m_mutex;
    std::condition_variable m_work;      // helpers wait: a job with bands to take, or stop
    std::condition_variable m_finished;  // callers wait: a band of theirs has returned
    std::deque<Job*> m_jobs;             // jobs with bands not yet taken, oldest first
    bool m_stop = false;
    std::vector<std::thread> m_helpers;  // last: joined before the rest goes
};

}  // namespace platform::avi
