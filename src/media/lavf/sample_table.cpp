#include "media/lavf/sample_table.h"

#include <algorithm>
#include <tuple>

namespace media::lavf {

namespace {

auto Key(const Sample& s) { return std::make_tuple(s.pos, s.pts, s.dts); }

}  // namespace

void SampleTable::Add(const AVPacket& packet)
{
    Sample s;
    s.pts = packet.pts;
    s.dts = packet.dts;
    s.pos = packet.pos;
    s.duration = packet.duration;
    s.key = (packet.flags & AV_PKT_FLAG_KEY) != 0;
    s.hidden = (packet.flags & AV_PKT_FLAG_DISCARD) != 0;
    m_samples.push_back(s);
}

void SampleTable::Finish()
{
    m_keyframes.clear();
    m_hidden = 0;
    m_byPosition.resize(m_samples.size());
    for (size_t i = 0; i < m_samples.size(); ++i) {
        m_byPosition[i] = static_cast<int64_t>(i);
        if (m_samples[i].key)
            m_keyframes.push_back(static_cast<int64_t>(i));
        m_hidden += m_samples[i].hidden ? 1 : 0;
    }
    std::stable_sort(m_byPosition.begin(), m_byPosition.end(), [this](int64_t a, int64_t b) {
        return Key(m_samples[static_cast<size_t>(a)]) < Key(m_samples[static_cast<size_t>(b)]);
    });
}

int64_t SampleTable::LeadingHidden() const
{
    if (m_hidden == 0)
        return 0;
    int64_t lastHidden = INT64_MIN, firstShown = INT64_MAX;
    for (const Sample& s : m_samples) {
        if (s.pts == AV_NOPTS_VALUE)
            return -1;  // no way to tell where a hidden picture is presented
        if (s.hidden)
            lastHidden = std::max(lastHidden, s.pts);
        else
            firstShown = std::min(firstShown, s.pts);
    }
    return lastHidden < firstShown ? m_hidden : -1;
}

int64_t SampleTable::ChunkOf(const AVPacket& packet) const
{
    Sample probe;
    probe.pos = packet.pos;
    probe.pts = packet.pts;
    probe.dts = packet.dts;
    const auto it = std::lower_bound(
        m_byPosition.begin(), m_byPosition.end(), Key(probe),
        [this](int64_t chunk, const auto& key) { return Key(m_samples[static_cast<size_t>(chunk)]) < key; });
    if (it == m_byPosition.end() || Key(m_samples[static_cast<size_t>(*it)]) != Key(probe))
        return -1;
    return *it;
}

std::vector<int64_t> SampleTable::PresentationTimes() const
{
    std::vector<int64_t> times;
    times.reserve(m_samples.size());
    for (const Sample& s : m_samples) {
        if (s.hidden)
            continue;
        if (s.pts == AV_NOPTS_VALUE)
            return {};
        times.push_back(s.pts);
    }
    std::sort(times.begin(), times.end());
    return times;
}

}  // namespace media::lavf
