#include "media/colour/yuv_fixed_point.h"

#include <algorithm>
#include <cmath>

namespace media::colour {

namespace {

int16_t Fixed(double value, double unit) { return static_cast<int16_t>(std::lround(value * unit)); }

}  // namespace

YuvCoefficients FixedPointCoefficients(double kr, double kb, bool fullRange)
{
    const double kg = 1 - kr - kb;
    // Levels of R, G, B a level of luma and of chroma moves them by.
    const double luma = fullRange ? 1.0 : 255.0 / 219;
    const double chroma = fullRange ? 1.0 : 255.0 / 224;
    const double crR = chroma * 2 * (1 - kr);
    const double cbB = chroma * 2 * (1 - kb);
    // (Y - offset) << 7 times yScale / 2^15 is 64 x luma x (Y - offset); a centred chroma sample
    // C is 256 x (chroma - 128), so C times k / 2^15 is 64 x factor x (chroma - 128) with
    // k = 8192 x factor.
    YuvCoefficients c;
    c.yOffset = fullRange ? 0 : 16;
    c.yScale = Fixed(luma, 16384);
    c.crToR = Fixed(crR, 8192);
    c.cbToG = Fixed(cbB * kb / kg, 8192);
    c.crToG = Fixed(crR * kr / kg, 8192);
    c.cbToB = Fixed(cbB, 8192);
    return c;
}

ChromaPhases HorizontalPhases(int log2Sub, bool leftSited)
{
    ChromaPhases phases;
    phases.count = 1 << log2Sub;
    const int n = phases.count;
    for (int p = 0; p < n; ++p) {
        // Where luma sample p of a group lies from the group's chroma sample, in eighths of the
        // distance between chroma samples: 8 (p - offset) / n, the offset 0 (left) or (n - 1) / 2.
        const int eighths = leftSited ? 8 * p / n : (16 * p - 8 * (n - 1)) / (2 * n);
        int16_t* t = phases.taps[p];
        if (eighths >= 0) {
            t[1] = static_cast<int16_t>(8 - eighths);
            t[2] = static_cast<int16_t>(eighths);
        } else {
            t[0] = static_cast<int16_t>(-eighths);
            t[1] = static_cast<int16_t>(8 + eighths);
        }
    }
    return phases;
}

ChromaRows VerticalWeights(int y, int log2Sub, bool topSited, int chromaHeight)
{
    ChromaRows rows;
    if (log2Sub == 0) {
        rows.row0 = rows.row1 = y;
        return rows;
    }
    // The chroma position of luma row y in quarters of a chroma row: (y - offset) / 2, the
    // offset 0 (top) or 1/2.
    const int quarters = 2 * y - (topSited ? 0 : 1);
    const int j = quarters >= 0 ? quarters / 4 : -1;
    const int fraction = quarters - 4 * j;
    rows.row0 = std::clamp(j, 0, chromaHeight - 1);
    rows.row1 = std::clamp(j + 1, 0, chromaHeight - 1);
    rows.weight0 = 4 - fraction;
    rows.weight1 = fraction;
    return rows;
}

}  // namespace media::colour
