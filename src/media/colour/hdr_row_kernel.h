// The 8-bit row of HdrToSdr as a vector version reads it: its tables and constants, and the
// version itself, which gives exactly the plain version's bytes (the same operations on the
// same types in the same order, lane by lane: no fused multiply-add, doubles where it works
// in double), chosen at run time by what the processor has.
#pragma once

#include "media/colour/octave_table.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace media::colour {

struct HdrRowTables {
    const float* light = nullptr;  // the signal's light at i / lightSteps, i = 0 ... lightSteps
    int lightSteps = 0;
    bool hlg = false;              // the OOTF's gain applies
    OctaveTable::View gain{};      // HLG: the OOTF's gain at the scene luminance
    OctaveTable::View factor{};    // the roll-off's factor at the largest component
    OctaveLevels::View levels{};   // the output transfer as 8-bit levels
    double knee = 0.0;
    double matrix[3][3]{};
    double hlgLuma[3]{};           // HLG's luminance weights (BT.2100)
};

// Converts the pixels of `n` rounded down to whole groups of the version's width and returns
// how many that is; the caller converts the rest.
using HdrRow8Kernel = size_t (*)(const HdrRowTables& t, const float* r, const float* g, const float* b, size_t n,
                                 uint8_t* out, bool bgr);

// The fastest vector version this processor runs, or null.
HdrRow8Kernel BestHdrRow8Kernel();
// Every vector version this processor runs (for the tests and benchmarks).
std::vector<HdrRow8Kernel> UsableHdrRow8Kernels();

#if defined(__x86_64__) || defined(__i386__)
// Eight pixels a step (built with -mavx2).
size_t HdrRow8Avx2(const HdrRowTables& t, const float* r, const float* g, const float* b, size_t n, uint8_t* out,
                   bool bgr);
// Sixteen pixels a step (built with -mavx512f).
size_t HdrRow8Avx512(const HdrRowTables& t, const float* r, const float* g, const float* b, size_t n, uint8_t* out,
                     bool bgr);
#endif

}  // namespace media::colour
