// The band pool: every band of a job runs exactly once and Run returns only when all have;
// several callers at once each get their own bands done; with no helpers the caller does all.
#include "platform/avifile/band_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using platform::avi::BandPool;

TEST(BandPool, RunsEveryBandOnceForEachOfSeveralCallersAtOnce)
{
    for (size_t helpers : {0u, 1u, 3u}) {
        SCOPED_TRACE(std::to_string(helpers) + " helpers");
        BandPool pool(helpers);
        EXPECT_EQ(pool.Threads(), helpers + 1);
        constexpr size_t kCallers = 3, kBands = 7, kJobs = 200;
        std::vector<std::thread> callers;
        std::vector<int> failures(kCallers, 0);
        for (size_t c = 0; c < kCallers; ++c) {
            callers.emplace_back([&, c] {
                for (size_t job = 0; job < kJobs; ++job) {
                    std::vector<std::atomic<int>> runs(kBands);
                    pool.Run(kBands, [&](size_t band) { runs[band].fetch_add(1); });
                    // Run has returned: every band has run exactly once, none is still running.
                    for (const auto& r : runs)
                        failures[c] += r.load() != 1;
                }
            });
        }
        for (std::thread& t : callers)
            t.join();
        for (size_t c = 0; c < kCallers; ++c)
            EXPECT_EQ(failures[c], 0) << "caller " << c;
    }
}

TEST(BandPool, HelpersTakeBandsTheCallerHasNotReached)
{
    // A band that blocks until another band has run elsewhere proves that two threads work on
    // one job; the caller never waits for a band nobody has taken.
    BandPool pool(1);
    std::atomic<bool> second{false};
    bool seenFromFirst = false;
    pool.Run(2, [&](size_t band) {
        if (band == 1) {
            second = true;
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!second && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        seenFromFirst = second;
    });
    EXPECT_TRUE(seenFromFirst) << "band 1 did not run while band 0 was running";
}

}  // namespace
