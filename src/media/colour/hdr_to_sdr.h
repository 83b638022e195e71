// HDR pictures (PQ or HLG) into SDR stills: from a row of the stream's non-linear R', G', B'
// (after its matrix, in the nominal range 0..1) to 8- or 16-bit R,G,B of BT.709 primaries and
// the BT.1886 display (gamma 2.4, black at 0), in one chain rounded once at its end:
//
//   1. display light: PQ's EOTF; HLG's inverse OETF, then its OOTF for a 1000 cd/m² display
//      (hdr_signal.h). Values outside 0..1 (a limited-range stream's excursions) are clipped.
//   2. linear BT.709 RGB: the matrix from the stream's primaries (unknown ones taken as BT.2020).
//   3. the roll-off (tone_curve.h) on the largest of R, G, B, every component scaled by the same
//      factor, so that hue and saturation stay as they were and no component passes SDR's peak.
//   4. gamut: a colour still outside BT.709 (a component below 0) is desaturated towards the
//      grey of its own luminance (Y = 0.2126 R + 0.7152 G + 0.0722 B) just enough to come inside:
//      its chromaticity moves on the straight line towards the white point, which keeps its
//      dominant wavelength (its hue) and its luminance, unlike a clip of each component.
//   5. V = L^(1/2.4), the inverse of BT.1886's EOTF with black at 0, rounded to the nearest level.
//
// The functions of light are tables built once from the double-precision formulas: the EOTFs
// on 16384 steps of the signal, the OOTF's gain, the roll-off's factor and the output transfer
// on 1024 steps an octave of their argument, each read with linear interpolation; every output
// stays within one level of the formulas computed in double precision. The 8-bit row has a
// vector version (hdr_row_kernel.h) that gives the same bytes, used where the processor has it.
#pragma once

#include "media/colour/hdr_row_kernel.h"
#include "media/colour/hdr_signal.h"
#include "media/colour/octave_table.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace media::colour {

enum class HdrSignal : uint8_t { Pq, Hlg };

struct HdrToSdrSetup {
    HdrSignal signal = HdrSignal::Pq;
    int primaries = 9;      // FFmpeg's numbering; unknown ones taken as BT.2020
    double peak = 1000.0;   // the source's brightest light, cd/m² (PQ; HLG's is its display's)
    bool operator==(const HdrToSdrSetup&) const = default;
};

class HdrToSdr {
public:
    // The 8-bit rows use `vector` (null: the plain version only; the tests and benchmarks
    // compare them).
    explicit HdrToSdr(const HdrToSdrSetup& setup, HdrRow8Kernel vector = BestHdrRow8Kernel());

    const HdrToSdrSetup& Setup() const { return m_setup; }

    // `n` pixels of the rows `r`, `g`, `b` into `out`: R,G,B (or B,G,R when `bgr`), 8 bits a sample.
    void Row(const float* r, const float* g, const float* b, size_t n, uint8_t* out, bool bgr) const;
    // ... 16 bits a sample, R,G,B.
    void Row(const float* r, const float* g, const float* b, size_t n, uint16_t* out) const;

private:
    // Display light, relative to reference white, of a signal value: the EOTF for PQ, the
    // scene light for HLG.
    float Light(float signal) const;
    // What the vector version reads, made for each row: the tables are this object's, so that
    // a copy of it reads its own.
    HdrRowTables Tables() const;
    template <typename Sample, int kMax>
    void Map(const float* r, const float* g, const float* b, size_t n, Sample* out, bool bgr) const;

    HdrToSdrSetup m_setup;
    std::vector<float> m_light;  // at signal i / kLightSteps
    OctaveTable m_gain;          // HLG: the OOTF's gain, relative to reference white
    OctaveTable m_factor;        // the roll-off's factor at the largest component
    OctaveTable m_encode;        // L^(1/2.4)
    OctaveLevels m_levels;       // ... as 8-bit levels
    double m_knee;               // relative to reference white
    double m_matrix[3][3];
    HdrRow8Kernel m_vector = nullptr;
};

}  // namespace media::colour
