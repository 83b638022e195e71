// The exact YUV to R,G,B conversion in 16-bit integers, for the row kernels (yuv_row_kernels.h).
//
// Chroma: interpolated linearly between its two nearest samples in each direction, at the
// positions the chroma siting gives. For the subsamplings taken here (horizontally 1, 2 or 4
// luma samples a chroma sample, vertically 1 or 2) every weight is a whole number of eighths
// horizontally and of quarters vertically, so the interpolated value, 32 times over, is a whole
// number (0 ... 8160): the interpolation itself is exact.
//
// Matrix: each of R, G and B, 64 times over (six bits below the level), as the sum of a luma
// term and one or two chroma terms, each a product of a 16-bit sample and a 16-bit coefficient
// rounded to 16 bits ((a * b + 2^14) >> 15, SSSE3's pmulhrsw), summed with saturation, plus a
// half, shifted down six bits and clamped to 0 ... 255. Each product is off the exact value by
// at most half a unit of its rounding and half a unit of its coefficient: a result is off the
// double-precision value by at most 3 / 64 of a level before its last rounding (kErrorBound),
// so it is the nearest level wherever the exact value lies further than that from halfway
// between two levels, and never more than one level away anywhere.
#pragma once

#include <cstdint>

namespace media::colour {

// Luma term: MulHrs((Y - yOffset) << 7, yScale); chroma terms: MulHrs(C, coefficient), C the
// centred chroma below; R = luma + crToR x Cr, G = luma - cbToG x Cb - crToG x Cr, B = luma +
// cbToB x Cb.
struct YuvCoefficients {
    int16_t yOffset = 0;
    int16_t yScale = 0;
    int16_t crToR = 0;
    int16_t cbToG = 0;
    int16_t crToG = 0;
    int16_t cbToB = 0;
};

// The coefficients of the matrix with luma weights kr and kb (BT.601: 0.299, 0.114; BT.709:
// 0.2126, 0.0722) at limited (16 ... 235, 16 ... 240) or full range.
YuvCoefficients FixedPointCoefficients(double kr, double kb, bool fullRange);

// Largest distance, in levels, of a value before its last rounding from the exact value.
constexpr double kErrorBound = 3.0 / 64;

// The centred chroma the matrix takes: (32 x interpolated chroma - 4096) x 8, which is
// -32768 ... 32512.
constexpr int CentredChroma(int chroma32) { return (chroma32 - 4096) * 8; }

// How one row of chroma samples (each already blended vertically: 4 x chroma) widens into one
// value per luma sample: luma sample `count` x j + p takes taps[p][0] x v[j - 1] + taps[p][1] x v[j]
// + taps[p][2] x v[j + 1] (eighths; v[-1] and v[n] repeat the edge samples).
struct ChromaPhases {
    int count = 1;  // luma samples a chroma sample: 1, 2 or 4
    int16_t taps[4][3] = {};
};

// The phases of a horizontal subsampling of 2^log2Sub (0, 1 or 2), with the chroma sample at the
// first of its luma samples (left sited) or in their middle.
ChromaPhases HorizontalPhases(int log2Sub, bool leftSited);

// How one row of chroma samples is blended from two chroma rows: weight0 x row0 + weight1 x row1,
// in quarters.
struct ChromaRows {
    int row0 = 0, row1 = 0;
    int weight0 = 4, weight1 = 0;
};

// The chroma rows of luma row `y` of a picture with `chromaHeight` chroma rows, vertically
// subsampled by 2^log2Sub (0 or 1), the chroma sample at the top of its luma rows (top sited)
// or in their middle; rows beyond the picture repeat its edge rows.
ChromaRows VerticalWeights(int y, int log2Sub, bool topSited, int chromaHeight);

// The rounding product every term is made of: SSSE3's pmulhrsw on one lane.
constexpr int16_t MulHrs(int16_t a, int16_t b)
{
    return static_cast<int16_t>((static_cast<int32_t>(a) * b + (1 << 14)) >> 15);
}

}  // namespace media::colour
