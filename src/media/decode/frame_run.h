// The frames of a run, ascending and distinct: every step-th frame from a first up to a last
// (first, first + step, ...), or a list of frames. What a batch writes and what the read-ahead
// hands out in that order. A list is shared between copies, never copied. Plain C++.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace media::decode {

class FrameRun {
public:
    FrameRun() = default;  // no frame

    // first, first + step, ... up to last; no frame when first > last. A step of 0 is taken as 1.
    static FrameRun Every(uint32_t first, uint32_t last, uint32_t step = 1);
    // The frames of `frames`, sorted, each once.
    static FrameRun Listed(std::vector<uint32_t> frames);

    bool Empty() const { return m_count == 0; }
    uint64_t Size() const { return m_count; }
    // The frame at `position` (below Size()).
    uint32_t operator[](uint64_t position) const
    {
        return m_list ? (*m_list)[static_cast<size_t>(m_begin + position)]
                      : static_cast<uint32_t>(m_first + position * m_step);
    }
    uint32_t Front() const { return (*this)[0]; }
    uint32_t Back() const { return (*this)[m_count - 1]; }
    // The position of the first frame at or after `frame`; Size() when there is none.
    uint64_t PositionOf(uint32_t frame) const;
    // The run from `position` on (nothing when it is Size() or more).
    FrameRun From(uint64_t position) const;
    // The run's frames below `length` (those of a stream of `length` frames).
    FrameRun Below(uint32_t length) const;

    // A list of frames, not every step-th frame of a range.
    bool IsList() const { return m_list != nullptr; }
    // Every step-th: the step (1 for a list, whose frames need not be evenly apart).
    uint32_t Step() const { return m_list ? 1u : m_step; }

private:
    uint64_t m_count = 0;
    // Every step-th.
    uint32_t m_first = 0;
    uint32_t m_step = 1;
    // A list: its frames m_begin ... m_begin + m_count - 1.
    std::shared_ptr<const std::vector<uint32_t>> m_list;
    uint64_t m_begin = 0;
};

}  // namespace media::decode
