// The three steps of the integer YUV conversion of one row (yuv_fixed_point.h), in plain C++
// and in SSE4.1, AVX2 and AVX-512 (with VBMI's byte permutes) versions that give the same
// bytes, chosen at run time by what the processor has.
#pragma once

#include "media/colour/yuv_fixed_point.h"

#include <cstdint>
#include <vector>

namespace media::colour {

struct YuvRowKernels {
    const char* name;
    // out[i] = weight0 x row0[i] + weight1 x row1[i], i < count: a row of chroma samples
    // blended vertically, 4 x chroma.
    void (*blend)(const uint8_t* row0, const uint8_t* row1, int weight0, int weight1, int count, int16_t* out);
    // Widens `count` blended chroma samples (v[-1] and v[count] readable, repeating the edges)
    // into count x phases.count centred chroma values (CentredChroma).
    void (*widen)(const int16_t* v, int count, const ChromaPhases& phases, int16_t* out);
    // One row of a packed 4:2:2 picture (`width` pixels, even) into its luma and chroma samples:
    // in each group of four bytes, luma at bytes `order[0]` and `order[2]`, Cb at `order[1]`,
    // Cr at `order[3]` (YUY2: 0 1 2 3; UYVY: 1 0 3 2; YVYU: 0 3 2 1).
    void (*unpack)(const uint8_t* row, int width, const uint8_t* order, uint8_t* y, uint8_t* cb, uint8_t* cr);
    // One row of `width` pixels from as many luma samples and centred chroma values: 3 x width
    // bytes, each pixel's R, G, B (B, G, R when `bgr`).
    void (*matrix)(const uint8_t* y, const int16_t* cb, const int16_t* cr, const YuvCoefficients& k, bool bgr,
                   uint8_t* pixels, int width);
    // widen and then matrix for chroma of one sample to two pixels (`phases.count` 2), in one
    // pass: `count` blended chroma samples of each of Cb (`vb`) and Cr (`vr`), 2 x count pixels.
    // `cb` and `cr` (2 x count values each) are room for what does not fill a vector.
    void (*widenMatrix2)(const uint8_t* y, const int16_t* vb, const int16_t* vr, int count, const ChromaPhases& phases,
                         const YuvCoefficients& k, bool bgr, uint8_t* pixels, int16_t* cb, int16_t* cr);
};

// The fastest version this processor runs.
const YuvRowKernels& BestYuvRowKernels();
// Every version this processor runs, the plain one first (for the tests and benchmarks).
std::vector<const YuvRowKernels*> UsableYuvRowKernels();

// The versions, each defined in a file of its own built for its instruction set.
extern const YuvRowKernels kPlainYuvRowKernels;
#if defined(__x86_64__) || defined(__i386__)
extern const YuvRowKernels kSse41YuvRowKernels;
extern const YuvRowKernels kAvx2YuvRowKernels;
extern const YuvRowKernels kAvx512YuvRowKernels;
// The packed rows' unpacking of the vector versions: SSSE3's byte shuffle, which all of them have.
void UnpackPacked422Ssse3(const uint8_t* row, int width, const uint8_t* order, uint8_t* y, uint8_t* cb, uint8_t* cr);
#endif

}  // namespace media::colour
