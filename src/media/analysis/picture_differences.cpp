/*
 * Computes the two difference measures, each a loop over the cells of two small pictures of the
 * same size.
 */
#include "media/analysis/picture_differences.h"

#include <algorithm>
#include <cmath>

namespace media::analysis {

double ShotDifference(const SmallPicture& a, const SmallPicture& b)
{
    if (a.width != b.width || a.height != b.height)
        return 100.0;
    const size_t cells = a.Cells();
    if (cells == 0)
        return 0.0;
    double sum = 0;
    for (size_t i = 0; i < cells; ++i) {
        // Example: hues 0.9 and 0.1 give a turn of 0.8, the shorter way round is 0.2, and doubling
        // it gives 0.4, so half a turn counts 1.
        const float turn = std::fabs(a.hue[i] - b.hue[i]);
        const float hue = 2.0f * std::min(turn, 1.0f - turn);
        sum += hue + std::fabs(a.saturation[i] - b.saturation[i]) + std::fabs(a.value[i] - b.value[i]);
    }
    // Dividing by 3 x cells takes the mean of the three terms over every cell, and 100 turns it
    // into percent.
    return 100.0 * sum / (3.0 * static_cast<double>(cells));
}

double DuplicateDifference(const SmallPicture& a, const SmallPicture& b)
{
    if (a.width != b.width || a.height != b.height)
        return 255.0;
    const int width = a.width;
    const int height = a.height;
    double largest = 0;
    for (int by = 0; by < height; by += kDuplicateBlock) {
        // Edge blocks are cut short: a width of 107 gives blocks starting at 0, 8 ... 104, the
        // last 3 cells wide and averaged over its own cells.
        const int ey = std::min(height, by + kDuplicateBlock);
        for (int bx = 0; bx < width; bx += kDuplicateBlock) {
            const int ex = std::min(width, bx + kDuplicateBlock);
            double sum = 0;
            for (int y = by; y < ey; ++y) {
                const float* la = a.luma.data() + static_cast<size_t>(y) * a.width;
                const float* lb = b.luma.data() + static_cast<size_t>(y) * b.width;
                for (int x = bx; x < ex; ++x)
                    sum += std::fabs(la[x] - lb[x]);
            }
            largest = std::max(largest, sum / ((ey - by) * (ex - bx)));
        }
    }
    return largest;
}

}  // namespace media::analysis
