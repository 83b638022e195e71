#include "convert/frame_times.h"

#include "media/video_stream.h"

#include <algorithm>
#include <limits>

namespace {

__extension__ typedef unsigned __int128 Wide;  // (rates < 2^32, numerators < 2^64: 96 bits)

// Digits only, at least one and at most `most`.
bool AllDigits(const std::string& text, size_t most)
{
    if (text.empty() || text.size() > most)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

}  // namespace

std::optional<TimeValue> ParseTime(const std::string& text)
{
    // The whole seconds and the digits of the fraction, apart.
    std::string whole = text, fraction;
    if (const size_t dot = text.find('.'); dot != std::string::npos) {
        whole = text.substr(0, dot);
        fraction = text.substr(dot + 1);
        if (!AllDigits(fraction, 9))
            return std::nullopt;
    }
    uint64_t seconds = 0;
    if (whole.find(':') == std::string::npos) {
        if (!AllDigits(whole, 10))
            return std::nullopt;
        seconds = std::stoull(whole);
    } else {
        // HH:MM:SS, minutes and seconds of two digits each, below 60.
        const size_t a = whole.find(':'), b = whole.find(':', a + 1);
        if (b == std::string::npos)
            return std::nullopt;
        const std::string h = whole.substr(0, a), m = whole.substr(a + 1, b - a - 1), sec = whole.substr(b + 1);
        if (!AllDigits(h, 6) || m.size() != 2 || !AllDigits(m, 2) || sec.size() != 2 || !AllDigits(sec, 2) ||
            std::stoul(m) >= 60 || std::stoul(sec) >= 60)
            return std::nullopt;
        seconds = std::stoull(h) * 3600 + std::stoull(m) * 60 + std::stoull(sec);
    }
    TimeValue t;
    for (size_t i = 0; i < fraction.size(); ++i)
        t.denominator *= 10;
    t.numerator = seconds * t.denominator + (fraction.empty() ? 0 : std::stoull(fraction));
    return t;
}

FrameTimeline::FrameTimeline(const media::VideoStream& stream)
    : m_frames(stream.Facts().frames), m_rate(stream.Facts().rate)
{
    if (stream.Facts().variableRate && !stream.FrameTicks().empty()) {
        m_ticks = stream.FrameTicks();
        stream.TickLength(m_tickNum, m_tickDen);
    }
}

FrameTimeline::FrameTimeline(uint32_t frames, media::Fraction rate) : m_frames(frames), m_rate(rate) {}

FrameTimeline::FrameTimeline(std::span<const int64_t> ticks, int tickNum, int tickDen, media::Fraction rate)
    : m_frames(static_cast<uint32_t>(ticks.size())), m_rate(rate), m_ticks(ticks), m_tickNum(tickNum),
      m_tickDen(tickDen)
{
}

bool FrameTimeline::Timed() const { return ByTicks() || m_rate.Valid(); }

uint64_t FrameTimeline::FirstFrom(const TimeValue& t) const
{
    if (ByTicks()) {
        // By when each frame is presented: the first at or after t.
        const auto at = [&](int64_t ticks) { return Wide(ticks) * static_cast<unsigned>(m_tickNum) * t.denominator; };
        const Wide wanted = Wide{t.numerator} * static_cast<unsigned>(m_tickDen);
        return static_cast<uint64_t>(
            std::partition_point(m_ticks.begin(), m_ticks.end(), [&](int64_t k) { return at(k) < wanted; }) -
            m_ticks.begin());
    }
    const Wide num = Wide{t.numerator} * static_cast<uint64_t>(m_rate.num);
    const Wide den = Wide{t.denominator} * static_cast<uint64_t>(m_rate.den);
    Wide k = num / den;
    if (num % den != 0)
        ++k;
    return k > Wide{UINT64_MAX} ? UINT64_MAX : static_cast<uint64_t>(k);
}

uint64_t FrameTimeline::LastUpTo(const TimeValue& t) const
{
    if (ByTicks()) {
        // The last presented at or before t, the frame on show at t.
        const auto at = [&](int64_t ticks) { return Wide(ticks) * static_cast<unsigned>(m_tickNum) * t.denominator; };
        const Wide wanted = Wide{t.numerator} * static_cast<unsigned>(m_tickDen);
        const auto after =
            std::partition_point(m_ticks.begin(), m_ticks.end(), [&](int64_t k) { return at(k) <= wanted; });
        return after == m_ticks.begin() ? 0 : static_cast<uint64_t>(after - m_ticks.begin() - 1);
    }
    const Wide k = Wide{t.numerator} * static_cast<uint64_t>(m_rate.num) /
                   (Wide{t.denominator} * static_cast<uint64_t>(m_rate.den));
    return k > Wide{UINT64_MAX} ? UINT64_MAX : static_cast<uint64_t>(k);
}

std::optional<uint32_t> FrameTimeline::OnShowAt(const TimeValue& t) const
{
    if (m_frames == 0 || !Timed())
        return std::nullopt;
    const uint64_t frame = LastUpTo(t);
    if (frame >= m_frames)
        return std::nullopt;  // (by the rate) at or past the end
    if (!ByTicks() || frame + 1 < m_ticks.size())
        return static_cast<uint32_t>(frame);
    // The last frame of a variable-rate stream: t is past its end when t x tickDen x rate.num >=
    // end x tickNum x rate.num (in ticks), the end being the last frame's start and the length
    // of the frame before it, or of a frame of the average rate (den / num seconds).
    const int64_t last = m_ticks.back();
    const Wide t1 = Wide{t.numerator} * static_cast<unsigned>(m_tickDen);
    const Wide t0 = Wide(t.denominator);
    if (m_ticks.size() >= 2) {
        const int64_t end = last + (last - m_ticks[m_ticks.size() - 2]);
        if (t1 >= Wide(end) * static_cast<unsigned>(m_tickNum) * t0)
            return std::nullopt;
    } else if (m_rate.Valid()) {
        const Wide num = static_cast<uint64_t>(m_rate.num), den = static_cast<uint64_t>(m_rate.den);
        if (t1 * num >= (Wide(last) * static_cast<unsigned>(m_tickNum) * num + den * static_cast<unsigned>(m_tickDen)) * t0)
            return std::nullopt;
    }
    return static_cast<uint32_t>(frame);
}
