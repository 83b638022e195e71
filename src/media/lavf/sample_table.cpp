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
    s.partial = (packet.flags & AV_PKT_FLAG_CORRUPT) != 0;
    m_samples.push_back(s);
}

void SampleTable::Finish()
{
    m_keyframes.clear();
    m_byPosition.resize(m_samples.size());
    // Decode times stand for presentation times only where no sample has a presentation time.
    const bool decodeTimesOnly = std::all_of(m_samples.begin(), m_samples.end(),
                                             [](const Sample& s) { return s.pts == AV_NOPTS_VALUE; });
    m_decodeTimesOnly = decodeTimesOnly;
    for (size_t i = 0; i < m_samples.size(); ++i) {
        Sample& s = m_samples[i];
        s.time = decodeTimesOnly ? s.dts : s.pts;
        m_byPosition[i] = static_cast<int64_t>(i);
        if (s.key)
            m_keyframes.push_back(static_cast<int64_t>(i));
    }
    std::stable_sort(m_byPosition.begin(), m_byPosition.end(), [this](int64_t a, int64_t b) {
        return Key(m_samples[static_cast<size_t>(a)]) < Key(m_samples[static_cast<size_t>(b)]);
    });
    Count();
}

int64_t SampleTable::LeadingPictures(int64_t keyframe) const
{
    if (m_decodeTimesOnly || keyframe < 0 || keyframe >= Size())
        return -1;
    const auto next = std::upper_bound(m_keyframes.begin(), m_keyframes.end(), keyframe);
    const int64_t end = next == m_keyframes.end() ? Size() : *next;
    const Sample& key = m_samples[static_cast<size_t>(keyframe)];
    if (key.time == AV_NOPTS_VALUE || key.pictureless)
        return -1;
    int64_t leading = 0;
    for (int64_t i = keyframe + 1; i < end; ++i) {
        const Sample& s = m_samples[static_cast<size_t>(i)];
        if (s.time == AV_NOPTS_VALUE || s.pictureless)
            return -1;
        leading += s.time < key.time ? 1 : 0;
    }
    return leading;
}

void SampleTable::MarkPictureless(int64_t chunk)
{
    if (chunk < 0 || chunk >= Size())
        return;
    m_samples[static_cast<size_t>(chunk)].pictureless = true;
    Count();
}

void SampleTable::Count()
{
    m_hidden = m_pictureless = m_leadingHidden = 0;
    int64_t firstShown = INT64_MAX, lastShown = INT64_MIN;
    bool timed = true;
    for (const Sample& s : m_samples) {
        m_hidden += s.hidden ? 1 : 0;
        m_pictureless += s.pictureless && !s.hidden ? 1 : 0;
        timed = timed && s.time != AV_NOPTS_VALUE;
        if (!s.hidden && !s.pictureless) {
            firstShown = std::min(firstShown, s.time);
            lastShown = std::max(lastShown, s.time);
        }
    }
    if (m_hidden == 0)
        return;
    if (!timed) {
        m_leadingHidden = -1;  // no way to tell where a hidden picture is presented
        return;
    }
    for (const Sample& s : m_samples) {
        if (!s.hidden || s.pictureless)
            continue;
        if (s.time < firstShown) {
            ++m_leadingHidden;
        } else if (s.time <= lastShown) {
            m_leadingHidden = -1;
            return;
        }
    }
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
        if (s.hidden || s.pictureless)
            continue;
        if (s.time == AV_NOPTS_VALUE)
            return {};
        times.push_back(s.time);
    }
    std::sort(times.begin(), times.end());
    return times;
}

}  // namespace media::lavf
