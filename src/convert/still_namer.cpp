#include "convert/still_namer.h"

#include <unordered_map>

#include "media/video_stream.h"
#include "stills/frame_file_name.h"

StillNamer::StillNamer(const media::VideoStream& stream, std::string directory, stills::NamePattern pattern,
                       stills::StillFormatId format, const std::string& source)
    : m_stream(stream), m_directory(std::move(directory)), m_pattern(std::move(pattern)),
      m_extension(stills::FormatOf(format).Extension()), m_source(stills::SourceStem(source))
{
}

std::string StillNamer::Timecode(uint32_t frame) const
{
    const std::vector<media::FrameClock>& clocks = m_stream.Clocks();
    if (m_stream.Facts().variableRate && frame < clocks.size())
        return TimedFrameTimecode(clocks[frame].second, clocks[frame].withinSecond);
    const double fps = m_stream.Facts().Fps();
    if (!(fps >= 1.0 && IsNamingRate(fps)))
        return {};
    return FrameTimecode(frame, fps);
}

std::optional<FrameTime> StillNamer::Time(uint32_t frame) const
{
    const media::VideoFacts& facts = m_stream.Facts();
    const std::vector<int64_t>& ticks = m_stream.FrameTicks();
    if (facts.variableRate && frame < ticks.size()) {
        int tickNum = 0, tickDen = 1;
        m_stream.TickLength(tickNum, tickDen);
        if (tickNum > 0 && tickDen > 0)
            return FrameTime{ticks[frame] * tickNum, static_cast<uint64_t>(tickDen)};
    }
    if (!facts.rate.Valid())
        return std::nullopt;
    // Frame k starts at k x den / num seconds.
    return FrameTime{static_cast<int64_t>(frame) * static_cast<int64_t>(facts.rate.den),
                     static_cast<uint64_t>(facts.rate.num)};
}

std::optional<stills::StillNaming> StillNamer::Facts(uint32_t frame) const
{
    stills::StillNaming facts;
    facts.frame = frame;
    facts.frameCount = m_stream.Facts().frames;
    facts.source = m_source;
    if (m_pattern.Uses(stills::NameField::Timecode)) {
        facts.timecode = Timecode(frame);
        if (facts.timecode.empty())
            return std::nullopt;
    }
    if (m_pattern.Uses(stills::NameField::SourceTimecode)) {
        if (const std::optional<media::SourceTimecode> own = m_stream.SourceTimecodeOf(frame))
            facts.sourceTimecode = media::TimecodeName(*own);
    }
    if (m_pattern.Uses(stills::NameField::Time)) {
        const std::optional<FrameTime> time = Time(frame);
        if (!time)
            return std::nullopt;
        facts.timeNum = time->num;
        facts.timeDen = time->den;
    }
    return facts;
}

std::optional<std::string> StillNamer::Name(uint32_t frame) const
{
    const std::optional<stills::StillNaming> facts = Facts(frame);
    if (!facts)
        return std::nullopt;
    return stills::StillPath(m_directory, m_pattern, *facts, m_extension);
}

std::optional<StillNamer::NameClash> StillNamer::FirstNameClash(const media::decode::FrameRun& run) const
{
    if (!m_pattern.NamesMayClash())
        return std::nullopt;
    std::unordered_map<std::string, uint32_t> named;
    for (uint64_t position = 0; position < run.Size(); ++position) {
        const uint32_t frame = run[position];
        const std::optional<stills::StillNaming> facts = Facts(frame);
        if (!facts)
            continue;
        std::string name = m_pattern.Name(*facts);
        // A name of nothing (a frame without the source timecode that alone names it): none.
        if (name.empty())
            return NameClash{frame, frame};
        const auto [at, added] = named.emplace(std::move(name), frame);
        if (!added)
            return NameClash{at->second, frame};
    }
    return std::nullopt;
}
