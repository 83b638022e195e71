// A small picture made from a decoded picture's planes: each cell the average of the samples it
// covers (luma and chroma each on its own plane, at its own subsampling; of tall cells, those
// on 4 or 5 of their rows, cell_average.h), then taken to R'G'B' by the picture's matrix and
// range, and to hue, saturation and value. What the difference measures
// (picture_differences.h) compare: averaging dozens of samples keeps encoding noise and grain
// out of them.
#pragma once

#include "media/analysis/cell_average.h"
#include "media/analysis/component_planes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace media::analysis {

// The most cells a small picture has: 128 x 72 for a 16:9 picture. (What a cell costs is the
// reading of the samples; fewer rows of cells read fewer, and the measures need no more.)
inline constexpr int kSmallPictureCells = 128 * 72;

struct SmallSize {
    int width = 0;
    int height = 0;
};

// The small picture's size for a picture of `width` x `height`: its proportions, scaled down
// to at most kSmallPictureCells cells (1920 x 1080 gives 128 x 72, 720 x 576 gives 107 x 85);
// a picture of fewer samples keeps its size.
SmallSize SmallPictureSize(int width, int height);

struct SmallPicture {
    int width = 0;
    int height = 0;
    // Per cell, rows top first:
    std::vector<float> luma;        // Y', 0 (black) ... 255 (white), whatever the depth and range
    std::vector<float> hue;         // 0 ... 1: turns round the colour wheel from red (0 for grey)
    std::vector<float> saturation;  // 0 ... 1: (largest - smallest of R', G', B') / largest
    std::vector<float> value;       // 0 ... 1: the largest of R', G', B'
    // The mean of `value`: 0 for a black picture, 1 for a white one.
    double brightness = 0;

    size_t Cells() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
};

// Makes small pictures, keeping its scratch and the plane reader's conversion between calls.
// One thread at a time.
class SmallPictureMaker {
public:
    // Fills `out` (its vectors reused) from `picture`. False, with `error` set, when the
    // picture's planes cannot be read (PlaneReader::Read).
    bool Make(const AVFrame& picture, SmallPicture& out, std::string& error);

private:
    PlaneReader m_reader;
    CellSums m_sums;
    std::vector<float> m_cells[3];
};

}  // namespace media::analysis
