// A smooth function of a positive argument, tabled at even steps of the argument's logarithm
// (1024 an octave: the float's exponent and the top 10 bits of its mantissa) and read with linear
// interpolation: within each step the argument's bits are linear in it. Steep functions near
// zero (a power below 1) keep their relative accuracy over many octaves in a few tens of
// kilobytes, and a value is read with one subtraction, a shift and a multiply-add.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace media::colour {

class OctaveTable {
public:
    // What a vector version reads (values at step i of the argument's bits above lowBits).
    struct View {
        const float* values;
        uint32_t lowBits;
        float low, high, below, above;
        int shift, steps;  // the step's bits; the steps tabled (values[steps] the last)
    };

    // `f` from 2^minExp to 2^maxExp; `below` at and below the first (zero and negative
    // arguments too), `above` from the last on.
    template <typename F>
    OctaveTable(int minExp, int maxExp, F f, float below, float above)
        : m_low(std::ldexp(1.0f, minExp)),
          m_high(std::ldexp(1.0f, maxExp)),
          m_lowBits(std::bit_cast<uint32_t>(m_low)),
          m_below(below),
          m_above(above)
    {
        const uint32_t steps = (std::bit_cast<uint32_t>(m_high) - m_lowBits) >> kStepShift;
        m_values.resize(steps + 1);
        for (uint32_t i = 0; i <= steps; ++i)
            m_values[i] =
                static_cast<float>(f(static_cast<double>(std::bit_cast<float>(m_lowBits + (i << kStepShift)))));
    }

    float operator()(float x) const
    {
        if (!(x > m_low))
            return m_below;
        if (x >= m_high)
            return m_above;
        const uint32_t d = std::bit_cast<uint32_t>(x) - m_lowBits;
        const uint32_t i = d >> kStepShift;
        const float frac = static_cast<float>(d & kStepMask) * kStepScale;
        return m_values[i] + frac * (m_values[i + 1] - m_values[i]);
    }

    View Values() const
    {
        return {m_values.data(), m_lowBits, m_low, m_high, m_below, m_above, kStepShift,
                static_cast<int>(m_values.size()) - 1};
    }

private:
    static constexpr int kStepShift = 13;
    static constexpr uint32_t kStepMask = (1u << kStepShift) - 1;
    static constexpr float kStepScale = 1.0f / (1 << kStepShift);

    std::vector<float> m_values;
    float m_low, m_high;
    uint32_t m_lowBits;
    float m_below, m_above;
};

// 8-bit levels of a function of a positive argument onto 0..1, on the same steps: each step's
// level is the one nearest the function at the step's middle, read without interpolation (one
// subtraction, a shift and a byte). Where the function changes by less than a tenth of a level
// across a step (x^(1/2.4) from 2^-24 up: 0.04% a step), every level read is within one of the
// nearest to the function's value.
class OctaveLevels {
public:
    // What a vector version reads: the levels are followed by three bytes more (0), so that a
    // level can be read as the low byte of a 32-bit load.
    struct View {
        const uint8_t* levels;
        uint32_t lowBits;
        float low;
        int shift;
    };

    template <typename F>
    OctaveLevels(int minExp, F f)
        : m_low(std::ldexp(1.0f, minExp)), m_lowBits(std::bit_cast<uint32_t>(m_low))
    {
        const uint32_t steps = (std::bit_cast<uint32_t>(1.0f) - m_lowBits) >> kStepShift;
        m_levels.resize(steps + 3);
        for (uint32_t i = 0; i < steps; ++i) {
            const double middle =
                (static_cast<double>(std::bit_cast<float>(m_lowBits + (i << kStepShift))) +
                 static_cast<double>(std::bit_cast<float>(m_lowBits + ((i + 1) << kStepShift)))) / 2;
            m_levels[i] = static_cast<uint8_t>(std::lround(std::clamp(f(middle), 0.0, 1.0) * 255));
        }
    }

    // 0 at and below 2^minExp, 255 from 1 on.
    uint8_t operator()(float x) const
    {
        if (!(x > m_low))
            return 0;
        if (x >= 1.0f)
            return 255;
        return m_levels[(std::bit_cast<uint32_t>(x) - m_lowBits) >> kStepShift];
    }

    View Levels() const { return {m_levels.data(), m_lowBits, m_low, kStepShift}; }

private:
    static constexpr int kStepShift = 13;

    std::vector<uint8_t> m_levels;
    float m_low;
    uint32_t m_lowBits;
};

}  // namespace media::colour
