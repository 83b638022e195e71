/*
 * Builds frame runs in two forms: an arithmetic sequence (first, step, count), or a sorted list
 * shared between copies and seen through a begin offset and a count. PositionOf turns a frame into
 * a position, and From and Below cut narrower runs from it by changing only the count, the first
 * frame or the offset.
 */
#include "media/decode/frame_run.h"

#include <algorithm>

namespace media::decode {

FrameRun FrameRun::Every(uint32_t first, uint32_t last, uint32_t step)
{
    FrameRun run;
    run.m_step = std::max(step, 1u);
    run.m_first = first;
    // The difference is taken in uint64_t so it cannot overflow: Every(0, 4294967295, 1) gives a
    // count of 4294967296.
    run.m_count = first > last ? 0 : (uint64_t{last} - first) / run.m_step + 1;
    return run;
}

FrameRun FrameRun::Listed(std::vector<uint32_t> frames)
{
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    FrameRun run;
    run.m_count = frames.size();
    run.m_list = std::make_shared<const std::vector<uint32_t>>(std::move(frames));
    return run;
}

uint64_t FrameRun::PositionOf(uint32_t frame) const
{
    if (m_list) {
        const auto begin = m_list->begin() + static_cast<ptrdiff_t>(m_begin);
        return static_cast<uint64_t>(std::lower_bound(begin, begin + static_cast<ptrdiff_t>(m_count), frame) - begin);
    }
    if (frame <= m_first)
        return 0;
    // Rounds up to the next frame of the run, capped at Size(): with first 10 and step 3, frame 14
    // gives (4 + 2) / 3 = 2, the position of frame 16.
    return std::min<uint64_t>(m_count, (uint64_t{frame} - m_first + m_step - 1) / m_step);
}

FrameRun FrameRun::From(uint64_t position) const
{
    FrameRun run = *this;
    position = std::min(position, m_count);
    run.m_count = m_count - position;
    // A list only moves its window's start, while a sequence takes the frame at `position` as its
    // new first, or 0 when nothing is left.
    if (m_list)
        run.m_begin = m_begin + position;
    else
        run.m_first = run.m_count == 0 ? 0 : (*this)[position];
    return run;
}

FrameRun FrameRun::Below(uint32_t length) const
{
    FrameRun run = *this;
    run.m_count = PositionOf(length);
    return run;
}

}  // namespace media::decode
