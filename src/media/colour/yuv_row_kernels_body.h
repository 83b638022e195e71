// The row kernels' arithmetic, once: the plain version and a vector version written over a
// vector type V, which each instruction set's file defines and instantiates. Everything here
// has internal linkage: each of those files is built with its own instruction set, and no
// function built for one may stand in for another's.
//
// V gives: W (16-bit lanes), T; Widen (W bytes into 16-bit lanes), Load, Store (W 16-bit values),
// StoreBytes (W values clamped to 0 ... 255), Set, Add, Sub, AddSat, SubSat, MulLo, MulHrs,
// Shl<n>, Sar<n>, and Zip (two vectors' lanes taken in turn, as two vectors).
#pragma once

#include "media/colour/yuv_row_kernels.h"

#include <algorithm>

namespace media::colour {
namespace {

int16_t Saturate(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

void BlendPlain(const uint8_t* row0, const uint8_t* row1, int weight0, int weight1, int from, int count,
                int16_t* out)
{
    for (int i = from; i < count; ++i)
        out[i] = static_cast<int16_t>(weight0 * row0[i] + weight1 * row1[i]);
}

int16_t Phase(const int16_t* v, int j, const int16_t* taps)
{
    return static_cast<int16_t>(CentredChroma(taps[0] * v[j - 1] + taps[1] * v[j] + taps[2] * v[j + 1]));
}

void WidenPlain(const int16_t* v, int from, int count, const ChromaPhases& phases, int16_t* out)
{
    for (int j = from; j < count; ++j)
        for (int p = 0; p < phases.count; ++p)
            out[j * phases.count + p] = Phase(v, j, phases.taps[p]);
}

uint8_t Level(int16_t sum) { return static_cast<uint8_t>(std::clamp(sum >> 6, 0, 255)); }

void MatrixPlain(const uint8_t* y, const int16_t* cb, const int16_t* cr, const YuvCoefficients& k, uint8_t* r,
                 uint8_t* g, uint8_t* b, int from, int width)
{
    for (int x = from; x < width; ++x) {
        const int16_t luma = static_cast<int16_t>(
            MulHrs(static_cast<int16_t>((y[x] - k.yOffset) * 128), k.yScale) + 32);
        r[x] = Level(Saturate(luma + MulHrs(cr[x], k.crToR)));
        g[x] = Level(Saturate(Saturate(luma - MulHrs(cb[x], k.cbToG)) - MulHrs(cr[x], k.crToG)));
        b[x] = Level(Saturate(luma + MulHrs(cb[x], k.cbToB)));
    }
}

template <class V>
void Blend(const uint8_t* row0, const uint8_t* row1, int weight0, int weight1, int count, int16_t* out)
{
    const auto w0 = V::Set(static_cast<int16_t>(weight0)), w1 = V::Set(static_cast<int16_t>(weight1));
    int i = 0;
    for (; i + V::W <= count; i += V::W)
        V::Store(out + i, V::Add(V::MulLo(V::Widen(row0 + i), w0), V::MulLo(V::Widen(row1 + i), w1)));
    BlendPlain(row0, row1, weight0, weight1, i, count, out);
}

// One phase of W chroma samples: the taps applied to v[j - 1], v[j], v[j + 1], centred.
template <class V>
typename V::T Phase(typename V::T before, typename V::T at, typename V::T after, const int16_t* taps)
{
    const auto sum = V::Add(V::Add(V::MulLo(before, V::Set(taps[0])), V::MulLo(at, V::Set(taps[1]))),
                            V::MulLo(after, V::Set(taps[2])));
    return V::template Shl<3>(V::Sub(sum, V::Set(4096)));
}

template <class V>
void Widen(const int16_t* v, int count, const ChromaPhases& phases, int16_t* out)
{
    constexpr int W = V::W;
    const int n = phases.count;
    int j = 0;
    for (; j + W <= count; j += W) {
        const auto before = V::Load(v + j - 1), at = V::Load(v + j), after = V::Load(v + j + 1);
        int16_t* o = out + j * n;
        if (n == 1) {
            V::Store(o, Phase<V>(before, at, after, phases.taps[0]));
        } else if (n == 2) {
            typename V::T lo, hi;
            V::Zip(Phase<V>(before, at, after, phases.taps[0]), Phase<V>(before, at, after, phases.taps[1]), lo, hi);
            V::Store(o, lo);
            V::Store(o + W, hi);
        } else {
            // Phases 0 and 2, and 1 and 3, taken in turn; then the two pairs in turn.
            typename V::T a0, a1, b0, b1, lo, hi;
            V::Zip(Phase<V>(before, at, after, phases.taps[0]), Phase<V>(before, at, after, phases.taps[2]), a0, a1);
            V::Zip(Phase<V>(before, at, after, phases.taps[1]), Phase<V>(before, at, after, phases.taps[3]), b0, b1);
            V::Zip(a0, b0, lo, hi);
            V::Store(o, lo);
            V::Store(o + W, hi);
            V::Zip(a1, b1, lo, hi);
            V::Store(o + 2 * W, lo);
            V::Store(o + 3 * W, hi);
        }
    }
    WidenPlain(v, j, count, phases, out);
}

template <class V>
void Matrix(const uint8_t* y, const int16_t* cb, const int16_t* cr, const YuvCoefficients& k, uint8_t* r, uint8_t* g,
            uint8_t* b, int width)
{
    const auto offset = V::Set(k.yOffset), scale = V::Set(k.yScale), half = V::Set(32);
    const auto crR = V::Set(k.crToR), cbG = V::Set(k.cbToG), crG = V::Set(k.crToG), cbB = V::Set(k.cbToB);
    int x = 0;
    for (; x + V::W <= width; x += V::W) {
        const auto luma = V::Add(V::MulHrs(V::template Shl<7>(V::Sub(V::Widen(y + x), offset)), scale), half);
        const auto u = V::Load(cb + x), v = V::Load(cr + x);
        V::StoreBytes(r + x, V::template Sar<6>(V::AddSat(luma, V::MulHrs(v, crR))));
        V::StoreBytes(g + x, V::template Sar<6>(V::SubSat(V::SubSat(luma, V::MulHrs(u, cbG)), V::MulHrs(v, crG))));
        V::StoreBytes(b + x, V::template Sar<6>(V::AddSat(luma, V::MulHrs(u, cbB))));
    }
    MatrixPlain(y, cb, cr, k, r, g, b, x, width);
}

}  // namespace
}  // namespace media::colour
