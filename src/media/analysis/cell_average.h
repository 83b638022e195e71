// Area averages of one colour component over a grid of cells: the small pictures the measures
// compare are made of them. The rows of a band of cells are added into a row of column sums
// (a loop the compiler turns into vector code), then each cell's columns are summed.
#pragma once

#include "media/analysis/component_planes.h"

#include <cstdint>
#include <vector>

namespace media::analysis {

// Scratch of AverageCells, kept between calls.
struct CellSums {
    std::vector<uint16_t> narrow;  // a row of column sums
    std::vector<uint32_t> wide;
    std::vector<uint32_t> before;  // the sums of the columns before each
    std::vector<int> from, to;     // each cell's columns
    std::vector<float> scale;      // 1 / its columns
};

// The plane cut into `cols` x `rows` cells: cell (c, r) covers columns floor(c x width / cols)
// up to floor((c + 1) x width / cols) - 1, and rows likewise, at least one sample each (cells
// overlap where the plane has fewer samples than the grid). Writes each cell's mean value, in
// the component's own units (0 ... Max()), to out[r x cols + c]: the mean of all its samples
// where the cells are up to 7 rows tall; where they are R >= 8 rows tall (R of the first row of
// cells), of those on every floor(R / 4)-th row from the cell's first, 4 or 5 rows of each cell
// (a 1080p picture's luma cells of 15 rows: every third).
void AverageCells(const ComponentPlane& plane, int cols, int rows, float* out, CellSums& sums);

}  // namespace media::analysis
