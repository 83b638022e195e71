// HdrToSdr's 8-bit row, eight pixels a step (this file is built with -mavx2, and without FMA:
// a fused multiply-add would round differently from the plain version). Each step is the plain
// version's, lane by lane: float light from the tables, the matrix, roll-off and gamut in
// double on two halves of four, and the levels read back as floats.
#if defined(__x86_64__) || defined(__i386__)
#include "media/colour/hdr_row_kernel.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace media::colour {

namespace {

#define HDR_INLINE [[gnu::always_inline]] inline

// values[i] + frac x (values[i + 1] - values[i]) at index i, as the plain tables read. Each
// pair of neighbours is gathered as one 64-bit element (a gather costs by its elements).
HDR_INLINE __m256 Interpolate(const float* values, __m256i i, __m256 frac)
{
    // (The masked form, every lane on: the plain one's undefined source trips GCC's warning.)
    const auto* pairs = reinterpret_cast<const double*>(values);
    const __m256d zero = _mm256_setzero_pd(), all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const __m256 low = _mm256_castpd_ps(_mm256_mask_i32gather_pd(zero, pairs, _mm256_castsi256_si128(i), all, 4));
    const __m256 high =
        _mm256_castpd_ps(_mm256_mask_i32gather_pd(zero, pairs, _mm256_extracti128_si256(i, 1), all, 4));
    // [v0 v1 of pixels 0 1 | 2 3] and [4 5 | 6 7] into the pixels' order.
    const auto inOrder = [](__m256 v) {
        return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v), _MM_SHUFFLE(3, 1, 2, 0)));
    };
    const __m256 v0 = inOrder(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256 v1 = inOrder(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm256_add_ps(v0, _mm256_mul_ps(frac, _mm256_sub_ps(v1, v0)));
}

// The signal's light: clamped to 0..1, tabled at lightSteps steps.
HDR_INLINE __m256 Light(const HdrRowTables& t, __m256 signal)
{
    const __m256 x = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(signal, _mm256_setzero_ps()), _mm256_set1_ps(1.0f)),
                                   _mm256_set1_ps(static_cast<float>(t.lightSteps)));
    const __m256i i = _mm256_min_epi32(_mm256_cvttps_epi32(x), _mm256_set1_epi32(t.lightSteps - 1));
    return Interpolate(t.light, i, _mm256_sub_ps(x, _mm256_cvtepi32_ps(i)));
}

// OctaveTable's reading: `below` at and below its first argument, `above` from its last on.
HDR_INLINE __m256 Octave(const OctaveTable::View& t, __m256 x)
{
    const __m256 over = _mm256_cmp_ps(x, _mm256_set1_ps(t.low), _CMP_GT_OQ);
    const __m256 top = _mm256_cmp_ps(x, _mm256_set1_ps(t.high), _CMP_GE_OQ);
    const __m256 inside = _mm256_andnot_ps(top, over);
    // Arguments outside read step 0, whose value is then replaced.
    const __m256i d = _mm256_and_si256(_mm256_sub_epi32(_mm256_castps_si256(x), _mm256_set1_epi32(static_cast<int>(t.lowBits))),
                                       _mm256_castps_si256(inside));
    const __m256i i = _mm256_srli_epi32(d, t.shift);
    const __m256 frac = _mm256_mul_ps(
        _mm256_cvtepi32_ps(_mm256_and_si256(d, _mm256_set1_epi32((1 << t.shift) - 1))),
        _mm256_set1_ps(1.0f / static_cast<float>(1 << t.shift)));
    __m256 v = Interpolate(t.values, i, frac);
    v = _mm256_blendv_ps(_mm256_set1_ps(t.below), v, over);
    return _mm256_blendv_ps(v, _mm256_set1_ps(t.above), top);
}

// OctaveLevels' reading: 0 at and below its first argument, 255 from 1 on.
HDR_INLINE __m256i Levels(const OctaveLevels::View& t, __m256 x)
{
    const __m256 over = _mm256_cmp_ps(x, _mm256_set1_ps(t.low), _CMP_GT_OQ);
    const __m256 top = _mm256_cmp_ps(x, _mm256_set1_ps(1.0f), _CMP_GE_OQ);
    const __m256 inside = _mm256_andnot_ps(top, over);
    const __m256i d = _mm256_and_si256(_mm256_sub_epi32(_mm256_castps_si256(x), _mm256_set1_epi32(static_cast<int>(t.lowBits))),
                                       _mm256_castps_si256(inside));
    const __m256i i = _mm256_srli_epi32(d, t.shift);
    __m256i level = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(t.levels), i, 1),
                                     _mm256_set1_epi32(0xFF));
    level = _mm256_and_si256(level, _mm256_castps_si256(inside));
    return _mm256_or_si256(level, _mm256_and_si256(_mm256_castps_si256(top), _mm256_set1_epi32(255)));
}

HDR_INLINE __m256d Low(__m256 v) { return _mm256_cvtps_pd(_mm256_castps256_ps128(v)); }
HDR_INLINE __m256d High(__m256 v) { return _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)); }
HDR_INLINE __m256 Join(__m256d low, __m256d high)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)), _mm256_cvtpd_ps(high), 1);
}

// k0 x a + k1 x b + k2 x c, added left to right.
HDR_INLINE __m256d Dot(const double* k, __m256d a, __m256d b, __m256d c)
{
    const __m256d ab = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(k[0]), a), _mm256_mul_pd(_mm256_set1_pd(k[1]), b));
    return _mm256_add_pd(ab, _mm256_mul_pd(_mm256_set1_pd(k[2]), c));
}

// Four pixels' light in linear BT.709: the matrix.
struct Four {
    __m256d c[3];
};

HDR_INLINE Four Matrix(const HdrRowTables& t, __m256d r, __m256d g, __m256d b)
{
    return {{Dot(t.matrix[0], r, g, b), Dot(t.matrix[1], r, g, b), Dot(t.matrix[2], r, g, b)}};
}

HDR_INLINE __m256d Top(const Four& f) { return _mm256_max_pd(_mm256_max_pd(f.c[0], f.c[1]), f.c[2]); }

// The roll-off's factor where the largest component passes the knee.
HDR_INLINE void RollOff(const HdrRowTables& t, Four& f, __m256d top, __m256d factor)
{
    const __m256d over = _mm256_cmp_pd(top, _mm256_set1_pd(t.knee), _CMP_GT_OQ);
    for (__m256d& v : f.c)
        v = _mm256_blendv_pd(v, _mm256_mul_pd(v, factor), over);
}

// A colour outside BT.709 (a component below 0) towards the grey of its luminance.
HDR_INLINE void Gamut(Four& f)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d low = _mm256_min_pd(_mm256_min_pd(f.c[0], f.c[1]), f.c[2]);
    const __m256d outside = _mm256_cmp_pd(low, zero, _CMP_LT_OQ);
    if (_mm256_movemask_pd(outside) == 0)
        return;
    const double weights[3] = {0.2126, 0.7152, 0.0722};
    const __m256d y = Dot(weights, f.c[0], f.c[1], f.c[2]);
    const __m256d s = _mm256_andnot_pd(_mm256_cmp_pd(y, zero, _CMP_LE_OQ), _mm256_div_pd(y, _mm256_sub_pd(y, low)));
    for (__m256d& v : f.c) {
        // max(y + s (v - y), 0), and 0 for the lowest itself.
        __m256d moved = _mm256_add_pd(y, _mm256_mul_pd(s, _mm256_sub_pd(v, y)));
        moved = _mm256_blendv_pd(moved, zero, _mm256_cmp_pd(moved, zero, _CMP_LT_OQ));
        moved = _mm256_andnot_pd(_mm256_cmp_pd(v, low, _CMP_EQ_OQ), moved);
        v = _mm256_blendv_pd(v, moved, outside);
    }
}

// Eight pixels' levels, each in the low byte of a 32-bit lane, as 24 bytes.
HDR_INLINE void StorePixels(uint8_t* out, __m256i first, __m256i second, __m256i third)
{
    const __m256i packed =
        _mm256_or_si256(first, _mm256_or_si256(_mm256_slli_epi32(second, 8), _mm256_slli_epi32(third, 16)));
    const __m256i squeeze =
        _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13,
                         14, -1, -1, -1, -1);
    const __m256i bytes = _mm256_shuffle_epi8(packed, squeeze);
    alignas(32) uint8_t lanes[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), bytes);
    std::memcpy(out, lanes, 12);
    std::memcpy(out + 12, lanes + 16, 12);
}

}  // namespace

size_t HdrRow8Avx2(const HdrRowTables& t, const float* r, const float* g, const float* b, size_t n, uint8_t* out,
                   bool bgr)
{
    // A block's pixels go through each step before the next step begins: a step's table reads
    // for eight pixels do not wait for the step before them, so that the processor overlaps
    // the gathers of several groups (one group through the whole chain is a long chain of
    // dependent gathers that leaves it idle).
    constexpr size_t kBlock = 64;
    alignas(32) float light[3][kBlock];
    alignas(32) float scalar[kBlock];  // the luminance, then the largest component
    alignas(32) double linear[3][kBlock];
    alignas(32) float encoded[3][kBlock];
    const size_t whole = n & ~size_t{7};
    for (size_t start = 0; start < whole; start += kBlock) {
        const size_t count = std::min(kBlock, whole - start);
        const float* in[3] = {r + start, g + start, b + start};
        for (int c = 0; c < 3; ++c)
            for (size_t i = 0; i < count; i += 8)
                _mm256_store_ps(light[c] + i, Light(t, _mm256_loadu_ps(in[c] + i)));
        if (t.hlg) {
            for (size_t i = 0; i < count; i += 8) {
                const __m256 lr = _mm256_load_ps(light[0] + i), lg = _mm256_load_ps(light[1] + i),
                             lb = _mm256_load_ps(light[2] + i);
                _mm256_store_ps(scalar + i, Join(Dot(t.hlgLuma, Low(lr), Low(lg), Low(lb)),
                                                 Dot(t.hlgLuma, High(lr), High(lg), High(lb))));
            }
            for (size_t i = 0; i < count; i += 8) {
                const __m256 gain = Octave(t.gain, _mm256_load_ps(scalar + i));
                for (auto& c : light)
                    _mm256_store_ps(c + i, _mm256_mul_ps(_mm256_load_ps(c + i), gain));
            }
        }
        for (size_t i = 0; i < count; i += 4) {
            const auto wide = [&](int c) { return _mm256_cvtps_pd(_mm_load_ps(light[c] + i)); };
            const Four f = Matrix(t, wide(0), wide(1), wide(2));
            for (int c = 0; c < 3; ++c)
                _mm256_store_pd(linear[c] + i, f.c[c]);
            _mm_store_ps(scalar + i, _mm256_cvtpd_ps(Top(f)));
        }
        for (size_t i = 0; i < count; i += 8) {
            const __m256 factor = Octave(t.factor, _mm256_load_ps(scalar + i));
            for (size_t half = 0; half < 8; half += 4) {
                Four f{{_mm256_load_pd(linear[0] + i + half), _mm256_load_pd(linear[1] + i + half),
                        _mm256_load_pd(linear[2] + i + half)}};
                RollOff(t, f, Top(f), half ? High(factor) : Low(factor));
                Gamut(f);
                for (int c = 0; c < 3; ++c)
                    _mm_store_ps(encoded[c] + i + half, _mm256_cvtpd_ps(f.c[c]));
            }
        }
        for (size_t i = 0; i < count; i += 8) {
            const __m256i c0 = Levels(t.levels, _mm256_load_ps(encoded[0] + i));
            const __m256i c1 = Levels(t.levels, _mm256_load_ps(encoded[1] + i));
            const __m256i c2 = Levels(t.levels, _mm256_load_ps(encoded[2] + i));
            if (bgr)
                StorePixels(out + 3 * (start + i), c2, c1, c0);
            else
                StorePixels(out + 3 * (start + i), c0, c1, c2);
        }
    }
    return whole;
}

}  // namespace media::colour
#endif
