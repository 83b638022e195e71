#include "media/analysis/sharpness.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace media::analysis {

namespace {

struct Sums {
    int64_t sum = 0;
    int64_t squares = 0;
};

// Adds the Laplacian of samples 1 ... count - 2 of row `mid` (its neighbours in rows `up` and
// `down`), samples side by side of at most 12 bits, unshifted. Their Laplacian fits 16 bits,
// and the vector code multiplies and adds its squares in pairs into 32 bits (pmaddwd); so
// squares are summed in 32 bits over runs of `run` samples short enough never to overflow,
// then in 64.
template <typename T>
void AddRow(const T* up, const T* mid, const T* down, int count, int run, Sums& sums)
{
    for (int start = 1; start < count - 1; start += run) {
        const int end = std::min(count - 1, start + run);
        int32_t sum = 0;
        int32_t squares = 0;
        for (int x = start; x < end; ++x) {
            const auto l = static_cast<int16_t>(4 * mid[x] - mid[x - 1] - mid[x + 1] - up[x] - down[x]);
            sum += l;
            squares += l * l;
        }
        sums.sum += sum;
        sums.squares += squares;
    }
}

// The same for any other plane: samples `step` bytes apart (packed formats) or shifted up in
// their words (P010), one at a time.
template <typename T>
void AddOtherRow(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int count, int step, int shift,
                 Sums& sums)
{
    const auto at = [step, shift](const uint8_t* row, int x) {
        return static_cast<int32_t>(*reinterpret_cast<const T*>(row + static_cast<ptrdiff_t>(x) * step) >> shift);
    };
    for (int x = 1; x < count - 1; ++x) {
        const int32_t l = 4 * at(mid, x) - at(mid, x - 1) - at(mid, x + 1) - at(up, x) - at(down, x);
        sums.sum += l;
        sums.squares += static_cast<int64_t>(l) * l;
    }
}

template <typename T>
Sums SumPlane(const ComponentPlane& p, int run)
{
    Sums sums;
    const bool plain = p.step == sizeof(T) && p.shift == 0;
    for (int y = 1; y < p.height - 1; ++y) {
        const uint8_t* mid = p.data + static_cast<ptrdiff_t>(y) * p.stride;
        const uint8_t* up = mid - p.stride;
        const uint8_t* down = mid + p.stride;
        if (plain)
            AddRow(reinterpret_cast<const T*>(up), reinterpret_cast<const T*>(mid), reinterpret_cast<const T*>(down),
                   p.width, run, sums);
        else
            AddOtherRow<T>(up, mid, down, p.width, p.step, p.shift, sums);
    }
    return sums;
}

}  // namespace

double LaplacianVariance(const ComponentPlane& plane)
{
    if (plane.width < 3 || plane.height < 3)
        return 0.0;
    // Deeper than 12 bits, the samples are taken at 12, so that the Laplacian (at most 4 x
    // Max()) fits 16 bits.
    ComponentPlane p = plane;
    if (p.depth > 12) {
        p.shift += p.depth - 12;
        p.depth = 12;
    }
    const double largest = 4.0 * p.Max();
    const int run = static_cast<int>(std::clamp(INT32_MAX / (largest * largest), 1.0, 2048.0));
    const Sums sums = p.bytes == 1 ? SumPlane<uint8_t>(p, run) : SumPlane<uint16_t>(p, run);
    const double n = static_cast<double>(p.width - 2) * (p.height - 2);
    const double mean = static_cast<double>(sums.sum) / n;
    const double variance = static_cast<double>(sums.squares) / n - mean * mean;
    return std::ldexp(std::max(variance, 0.0), -2 * (p.depth - 8));
}

bool SharpnessMeter::Measure(const AVFrame& picture, double& sharpness, std::string& error)
{
    PicturePlanes planes;
    if (!m_reader.Read(picture, planes, error))
        return false;
    sharpness = LaplacianVariance(planes.Detail());
    return true;
}

}  // namespace media::analysis
