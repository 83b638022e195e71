#include "stills/png_row_filter.h"

#include <cstdlib>
#include <cstring>

// Built with -O3 (CMakeLists.txt): the loops below are written so that the compiler turns
// them into vector code, none of them carrying a value from one byte to the next.

namespace stills {

namespace {

void Sub(const uint8_t* row, size_t size, size_t bpp, uint8_t* out)
{
    for (size_t i = 0; i < bpp && i < size; ++i)
        out[i] = row[i];
    for (size_t i = bpp; i < size; ++i)
        out[i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
}

void Up(const uint8_t* row, const uint8_t* above, size_t size, uint8_t* out)
{
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<uint8_t>(row[i] - above[i]);
}

// Paeth's predictor: of the left, upper and upper-left bytes, the one nearest to
// left + upper - upper-left, ties going in that order.
inline int PaethPredictor(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : bc;
}

void Paeth(const uint8_t* row, const uint8_t* above, size_t size, size_t bpp, uint8_t* out)
{
    // The first pixel has no left or upper-left neighbours: its predictor is the upper byte.
    for (size_t i = 0; i < bpp && i < size; ++i)
        out[i] = static_cast<uint8_t>(row[i] - above[i]);
    for (size_t i = bpp; i < size; ++i)
        out[i] = static_cast<uint8_t>(row[i] - PaethPredictor(row[i - bpp], above[i], above[i - bpp]));
}

uint64_t SumOfMagnitudes(const uint8_t* bytes, size_t size)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += static_cast<uint64_t>(std::abs(static_cast<int>(static_cast<int8_t>(bytes[i]))));
    return sum;
}

}  // namespace

void FilterPngRow(const uint8_t* row, const uint8_t* above, size_t size, int bytesPerPixel, uint8_t* out,
                  uint8_t* scratch)
{
    const auto bpp = static_cast<size_t>(bytesPerPixel);
    // Each candidate is filtered into its own part of the scratch (the row is in the cache),
    // and the best is copied out.
    PngFilter best = PngFilter::None;
    const uint8_t* bestBytes = row;
    uint64_t bestSum = SumOfMagnitudes(row, size);
    const auto consider = [&](PngFilter filter, const uint8_t* bytes) {
        const uint64_t sum = SumOfMagnitudes(bytes, size);
        if (sum < bestSum) {
            bestSum = sum;
            best = filter;
            bestBytes = bytes;
        }
    };
    uint8_t* sub = scratch;
    Sub(row, size, bpp, sub);
    consider(PngFilter::Sub, sub);
    if (bpp == 3) {  // 8-bit samples
        uint8_t* up = scratch + size;
        uint8_t* paeth = scratch + 2 * size;
        Up(row, above, size, up);
        consider(PngFilter::Up, up);
        Paeth(row, above, size, bpp, paeth);
        consider(PngFilter::Paeth, paeth);
    }
    out[0] = static_cast<uint8_t>(best);
    std::memcpy(out + 1, bestBytes, size);
}

}  // namespace stills
