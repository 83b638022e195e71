// A watchdog for tests of threads that wait for one another: a test that deadlocks ends the
// test program with a message instead of hanging the suite.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace fixtures {

// Ends the test program with a message when the work it watches has not ended within `limit`:
// a run that deadlocks fails at once instead of hanging the suite.
class Watchdog {
public:
    explicit Watchdog(std::string what, std::chrono::seconds limit = std::chrono::seconds(30))
        : m_thread([this, what = std::move(what), limit] {
              std::unique_lock lock(m_mutex);
              if (!m_over.wait_for(lock, limit, [this] { return m_done; })) {
                  std::fprintf(stderr, "%s has not ended after %lld seconds: stuck\n", what.c_str(),
                               static_cast<long long>(limit.count()));
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_over.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_over;
    bool m_done = false;
    std::thread m_thread;  // last: started once the rest is there
};

}  // namespace fixtures
