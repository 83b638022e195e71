// Stalls of the window's thread, as the benchmarks that drive the main dialog headless measure
// them: a timer that fires as often as the event loop lets it; each gap between two firings is
// a time the thread was busy in one go.
#pragma once

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace bench {

class StallProbe {
public:
    using Clock = std::chrono::steady_clock;
    using Millis = std::chrono::duration<double, std::milli>;

    // Fires every `interval` while the loop is idle.
    explicit StallProbe(std::chrono::milliseconds interval = std::chrono::milliseconds(1))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(interval);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { Note(); });
    }
    void Start()
    {
        m_last = Clock::now();
        m_timer.start();
    }
    // Stops, with the time since the last firing as the last gap.
    void Stop()
    {
        Note();
        m_timer.stop();
    }
    const std::vector<double>& Gaps() const { return m_gaps; }

private:
    void Note()
    {
        const auto now = Clock::now();
        m_gaps.push_back(Millis(now - m_last).count());
        m_last = now;
    }

    QTimer m_timer;
    Clock::time_point m_last{};
    std::vector<double> m_gaps;
};

// The nearest-rank percentile `p` (0..1) of `v`; 0 for none.
inline double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

}  // namespace bench
