// The row kernels' arithmetic, once: the plain version and a vector version written over a
// vector type V, which each instruction set's file defines and instantiates. Everything here
// has internal linkage: each of those files is built with its own instruction set, and no
// function built for one may stand in for another's.
//
// V gives: W (16-bit lanes), T; Widen (W bytes into 16-bit lanes), Load, Store (W 16-bit values),
// StorePixels (W pixels' three values, each clamped to 0 ... 255, as 3 x W bytes in the order
// given), Set, Add, Xor, AddSat, SubSat, MulLo, MulHrs, Shl<n>, Sar<n>, and Zip (two vectors'
// lanes taken in turn, as two vectors).
#pragma once

#include "media/colour/yuv_row_kernels.h"

#include <algorithm>
#include <cstddef>

namespace media::colour {
namespace {

int16_t Saturate(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

void BlendPlain(const uint8_t* row0, const uint8_t* row1, int weight0, int weight1, int from, int count,
                int16_t* out)
{
    for (int i = from; i < count; ++i)
        out[i] = static_cast<int16_t>(weight0 * row0[i] + weight1 * row1[i]);
}

inline void UnpackPlain(const uint8_t* row, int from, int width, const uint8_t* order, uint8_t* y, uint8_t* cb, uint8_t* cr)
{
    for (int x = from; x < width; x += 2) {
        const uint8_t* group = row + 2 * x;
        y[x] = group[order[0]];
        y[x + 1] = group[order[2]];
        cb[x / 2] = group[order[1]];
        cr[x / 2] = group[order[3]];
    }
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

void MatrixPlain(const uint8_t* y, const int16_t* cb, const int16_t* cr, const YuvCoefficients& k, bool bgr,
                 uint8_t* pixels, int from, int width)
{
    uint8_t* p = pixels + 3 * static_cast<ptrdiff_t>(from);
    for (int x = from; x < width; ++x, p += 3) {
        const int16_t luma = static_cast<int16_t>(
            MulHrs(static_cast<int16_t>((y[x] - k.yOffset) * 128), k.yScale) + 32);
        p[bgr ? 2 : 0] = Level(Saturate(luma + MulHrs(cr[x], k.crToR)));
        p[1] = Level(Saturate(Saturate(luma - MulHrs(cb[x], k.cbToG)) - MulHrs(cr[x], k.crToG)));
        p[bgr ? 0 : 2] = Level(Saturate(luma + MulHrs(cb[x], k.cbToB)));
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

// One phase of W chroma samples: the taps applied to v[j - 1], v[j], v[j + 1], centred. The sum
// is taken eight times over modulo 2^16 (up to 65280) and 32768 taken off by flipping its top
// bit: (sum - 4096) x 8 exactly, which lies within 16 bits. Taps of zero cost nothing.
template <class V>
typename V::T Phase(typename V::T before, typename V::T at, typename V::T after, const int16_t* taps)
{
    auto sum = V::MulLo(at, V::Set(static_cast<int16_t>(8 * taps[1])));
    if (taps[0])
        sum = V::Add(sum, V::MulLo(before, V::Set(static_cast<int16_t>(8 * taps[0]))));
    if (taps[2])
        sum = V::Add(sum, V::MulLo(after, V::Set(static_cast<int16_t>(8 * taps[2]))));
    return V::Xor(sum, V::Set(static_cast<int16_t>(0x8000)));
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

// The matrix's constants, each in every lane.
template <class V>
struct MatrixConstants {
    typename V::T offset, scale, half, crR, cbG, crG, cbB;
    explicit MatrixConstants(const YuvCoefficients& k)
        : offset(V::Set(k.yOffset)), scale(V::Set(k.yScale)), half(V::Set(32)), crR(V::Set(k.crToR)),
          cbG(V::Set(k.cbToG)), crG(V::Set(k.crToG)), cbB(V::Set(k.cbToB))
    {}
};

// W pixels from W luma samples and their centred chroma.
template <class V>
void MatrixStep(const uint8_t* y, typename V::T u, typename V::T v, const MatrixConstants<V>& c, bool bgr,
                uint8_t* pixels)
{
    const auto luma = V::Add(V::MulHrs(V::template Shl<7>(V::Sub(V::Widen(y), c.offset)), c.scale), c.half);
    const auto r = V::template Sar<6>(V::AddSat(luma, V::MulHrs(v, c.crR)));
    const auto g = V::template Sar<6>(V::SubSat(V::SubSat(luma, V::MulHrs(u, c.cbG)), V::MulHrs(v, c.crG)));
    const auto b = V::template Sar<6>(V::AddSat(luma, V::MulHrs(u, c.cbB)));
    if (bgr)
        V::StorePixels(pixels, b, g, r);
    else
        V::StorePixels(pixels, r, g, b);
}

template <class V>
void Matrix(const uint8_t* y, const int16_t* cb, const int16_t* cr, const YuvCoefficients& k, bool bgr, uint8_t* pixels,
            int width)
{
    const MatrixConstants<V> c(k);
    int x = 0;
    for (; x + V::W <= width; x += V::W)
        MatrixStep<V>(y + x, V::Load(cb + x), V::Load(cr + x), c, bgr, pixels + 3 * x);
    MatrixPlain(y, cb, cr, k, bgr, pixels, x, width);
}

// Widening and the matrix at once for chroma of one sample to two pixels: the widened chroma
// stays in registers. The rest of the row goes through `cb` and `cr` (a row's worth each).
template <class V>
void WidenMatrix2(const uint8_t* y, const int16_t* vb, const int16_t* vr, int count, const ChromaPhases& phases,
                  const YuvCoefficients& k, bool bgr, uint8_t* pixels, int16_t* cb, int16_t* cr)
{
    constexpr int W = V::W;
    const MatrixConstants<V> c(k);
    const auto widen = [&phases](const int16_t* v, typename V::T& lo, typename V::T& hi) {
        const auto before = V::Load(v - 1), at = V::Load(v), after = V::Load(v + 1);
        V::Zip(Phase<V>(before, at, after, phases.taps[0]), Phase<V>(before, at, after, phases.taps[1]), lo, hi);
    };
    int j = 0;
    for (; j + W <= count; j += W) {
        typename V::T uLo, uHi, vLo, vHi;
        widen(vb + j, uLo, uHi);
        widen(vr + j, vLo, vHi);
        MatrixStep<V>(y + 2 * j, uLo, vLo, c, bgr, pixels + 6 * j);
        MatrixStep<V>(y + 2 * j + W, uHi, vHi, c, bgr, pixels + 6 * j + 3 * W);
    }
    WidenPlain(vb, j, count, phases, cb);
    WidenPlain(vr, j, count, phases, cr);
    MatrixPlain(y, cb, cr, k, bgr, pixels, 2 * j, 2 * count);
}

}  // namespace
}  // namespace media::colour
