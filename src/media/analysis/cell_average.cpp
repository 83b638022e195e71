#include "media/analysis/cell_average.h"

#include <algorithm>

namespace media::analysis {

namespace {

// Tall cells are averaged over about this many of their rows, evenly spaced.
constexpr int kRowsRead = 4;

// First sample of cell `i` of `cells` over `size` samples.
int CellStart(int i, int cells, int size)
{
    return static_cast<int>(static_cast<int64_t>(i) * size / cells);
}

// One past the last sample of cell `i` (at least one sample past its start).
int CellEnd(int i, int cells, int size)
{
    return std::max(CellStart(i + 1, cells, size), std::min(CellStart(i, cells, size) + 1, size));
}

// Adds `count` samples of type T into sums[0 ... count - 1]: side by side (a loop of vector
// code), or `step` bytes apart (packed formats).
template <typename T, typename Sum>
void AddRow(const uint8_t* row, int step, int count, Sum* sums)
{
    if (step == sizeof(T)) {
        const T* s = reinterpret_cast<const T*>(row);
        for (int x = 0; x < count; ++x)
            sums[x] = static_cast<Sum>(sums[x] + s[x]);
    } else {
        for (int x = 0; x < count; ++x)
            sums[x] = static_cast<Sum>(sums[x] + *reinterpret_cast<const T*>(row + static_cast<ptrdiff_t>(x) * step));
    }
}

// The cells of one row of the grid: rows y0, y0 + rowStep, ... before y1 of the plane added
// column by column into `sums`, then each cell's columns (cell c: columns from[c] ... to[c] - 1),
// scaled by scale[c] / the rows added.
template <typename T, typename Sum>
void AverageRow(const ComponentPlane& plane, int y0, int y1, int rowStep, CellSums& grid, float unit,
                float* out, std::vector<Sum>& sums)
{
    sums.assign(static_cast<size_t>(plane.width), 0);
    int added = 0;
    for (int y = y0; y < y1; y += rowStep, ++added)
        AddRow<T, Sum>(plane.data + static_cast<ptrdiff_t>(y) * plane.stride, plane.step, plane.width, sums.data());
    // Sums of columns 0 ... x - 1 at before[x]: a cell's sum is then one difference.
    uint32_t* before = grid.before.data();
    const Sum* column = sums.data();
    const int width = plane.width;
    uint32_t running = 0;
    for (int x = 0; x < width; ++x) {
        before[x] = running;
        running += column[x];
    }
    before[width] = running;
    const float rowUnit = unit / static_cast<float>(added);
    const size_t cols = grid.scale.size();
    for (size_t c = 0; c < cols; ++c) {
        const uint32_t sum = before[grid.to[c]] - before[grid.from[c]];
        out[c] = static_cast<float>(sum) * grid.scale[c] * rowUnit;
    }
}

}  // namespace

void AverageCells(const ComponentPlane& plane, int cols, int rows, float* out, CellSums& sums)
{
    sums.from.resize(static_cast<size_t>(cols));
    sums.to.resize(static_cast<size_t>(cols));
    sums.scale.resize(static_cast<size_t>(cols));
    sums.before.resize(static_cast<size_t>(plane.width) + 1);
    for (int c = 0; c < cols; ++c) {
        sums.from[c] = CellStart(c, cols, plane.width);
        sums.to[c] = CellEnd(c, cols, plane.width);
        sums.scale[c] = 1.0f / static_cast<float>(sums.to[c] - sums.from[c]);
    }
    // A word's value is its top bits: the sum of words, scaled down once.
    const float unit = 1.0f / static_cast<float>(1 << plane.shift);
    // A column's sum over a cell's rows: in 16 bits while it cannot pass 65535 (the vector code
    // then takes twice the samples at a time), else in 32 (cells of up to 65537 rows of 16-bit
    // words). A cell's sum of columns fits 32 bits for cells of up to 65536 words.
    const int tallest = CellEnd(0, rows, plane.height) - CellStart(0, rows, plane.height) + 1;
    const int64_t largestWord = (int64_t{plane.Max()} << plane.shift);
    const bool narrow = tallest * largestWord <= 65535;
    // Reading a picture costs mostly the time its memory takes to come in: tall cells are
    // averaged over every rowStep-th row (about kRowsRead of them), which still gives each cell
    // of a 1080p picture 75 luma samples (5 rows of 15) and 16 of each chroma component.
    const int rowStep = std::max(1, (tallest - 1) / kRowsRead);
    for (int r = 0; r < rows; ++r) {
        const int y0 = CellStart(r, rows, plane.height);
        const int y1 = CellEnd(r, rows, plane.height);
        float* row = out + static_cast<ptrdiff_t>(r) * cols;
        if (plane.bytes == 1 && narrow)
            AverageRow<uint8_t>(plane, y0, y1, rowStep, sums, unit, row, sums.narrow);
        else if (plane.bytes == 1)
            AverageRow<uint8_t>(plane, y0, y1, rowStep, sums, unit, row, sums.wide);
        else if (narrow)
            AverageRow<uint16_t>(plane, y0, y1, rowStep, sums, unit, row, sums.narrow);
        else
            AverageRow<uint16_t>(plane, y0, y1, rowStep, sums, unit, row, sums.wide);
    }
}

}  // namespace media::analysis
