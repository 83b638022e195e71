// The row kernels in plain C++: for processors without the vector versions, and the measure
// the vector versions are tested against.
#include "media/colour/yuv_row_kernels_body.h"

namespace media::colour {

namespace {

// Each plain kernel runs the shared scalar loop over the whole row from index 0, the same loops
// the vector versions use only for the tail they cannot fill.
void BlendRow(const uint8_t* row0, const uint8_t* row1, int weight0, int weight1, int count, int16_t* out)
{
    BlendPlain(row0, row1, weight0, weight1, 0, count, out);
}

// Each pair of pixels takes one four-byte group, which yields two luma samples and one sample each
// of Cb and Cr.
void UnpackRow(const uint8_t* row, int width, const uint8_t* order, uint8_t* y, uint8_t* cb, uint8_t* cr)
{
    UnpackPlain(row, 0, width, order, y, cb, cr);
}

void WidenRow(const int16_t* v, int count, const ChromaPhases& phases, int16_t* out)
{
    WidenPlain(v, 0, count, phases, out);
}

void MatrixRow(const uint8_t* y, const int16_t* cb, const int16_t* cr, const YuvCoefficients& k, bool bgr,
               uint8_t* pixels, int width)
{
    MatrixPlain(y, cb, cr, k, bgr, pixels, 0, width);
}

// The same result as the vector WidenMatrix2, but in two passes: all the widened chroma is written
// to `cb` and `cr` (2 x count values each) before the matrix reads it, so both need room for a
// full row.
void WidenMatrix2Row(const uint8_t* y, const int16_t* vb, const int16_t* vr, int count, const ChromaPhases& phases,
                     const YuvCoefficients& k, bool bgr, uint8_t* pixels, int16_t* cb, int16_t* cr)
{
    WidenPlain(vb, 0, count, phases, cb);
    WidenPlain(vr, 0, count, phases, cr);
    MatrixPlain(y, cb, cr, k, bgr, pixels, 0, 2 * count);
}

}  // namespace

// The fields follow YuvRowKernels' order: name, blend, widen, unpack, matrix, widenMatrix2.
const YuvRowKernels kPlainYuvRowKernels = {"plain", BlendRow, WidenRow, UnpackRow, MatrixRow, WidenMatrix2Row};

}  // namespace media::colour
