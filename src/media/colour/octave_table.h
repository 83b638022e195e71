// A smooth function of a positive argument, tabled at even steps of the argument's logarithm
// (1024 an octave: the float's exponent and the top 10 bits of its mantissa) and read with linear
// interpolation: within each step the argument's bits are linear in it. Steep functions near
// zero (a power below 1) keep their relative accuracy over many octaves in a few tens of
// kilobytes, and a value is read with one subtraction, a shift and a multiply-add.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace media::colour {

class OctaveTable {
public:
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

private:
    static constexpr int kStepShift = 13;
    static constexpr uint32_t kStepMask = (1u << kStepShift) - 1;
    static constexpr float kStepScale = 1.0f / (1 << kStepShift);

    std::vector<float> m_values;
    float m_low, m_high;
    uint32_t m_lowBits;
    float m_below, m_above;
};

}  // namespace media::colour
