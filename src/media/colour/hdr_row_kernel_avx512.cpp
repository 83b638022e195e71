// HdrToSdr's 8-bit row, sixteen pixels a step (this file is built with -mavx512f, which brings
// no fused multiply-add: that would round differently from the plain version). The same steps
// as the AVX2 version (hdr_row_kernel_avx2.cpp), with masks where that one blends.
#if defined(__x86_64__) || defined(__i386__)
#include "media/colour/hdr_row_kernel.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

// GCC 12's AVX-512 intrinsics start some results from a deliberately undefined vector, which its
// own flow analysis then reports as used uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace media::colour {

namespace {

#define HDR_INLINE [[gnu::always_inline]] inline

// values[i] + frac x (values[i + 1] - values[i]) at index i; each pair of neighbours gathered
// as one 64-bit element.
HDR_INLINE __m512 Interpolate(const float* values, __m512i i, __m512 frac)
{
    const __m512 low = _mm512_castpd_ps(_mm512_i32gather_pd(_mm512_castsi512_si256(i), values, 4));
    const __m512 high = _mm512_castpd_ps(_mm512_i32gather_pd(_mm512_extracti64x4_epi64(i, 1), values, 4));
    const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odd = _mm512_add_epi32(even, _mm512_set1_epi32(1));
    const __m512 v0 = _mm512_permutex2var_ps(low, even, high);
    const __m512 v1 = _mm512_permutex2var_ps(low, odd, high);
    return _mm512_add_ps(v0, _mm512_mul_ps(frac, _mm512_sub_ps(v1, v0)));
}

HDR_INLINE __m512 Light(const HdrRowTables& t, __m512 signal)
{
    const __m512 x = _mm512_mul_ps(_mm512_min_ps(_mm512_max_ps(signal, _mm512_setzero_ps()), _mm512_set1_ps(1.0f)),
                                   _mm512_set1_ps(static_cast<float>(t.lightSteps)));
    const __m512i i = _mm512_min_epi32(_mm512_cvttps_epi32(x), _mm512_set1_epi32(t.lightSteps - 1));
    return Interpolate(t.light, i, _mm512_sub_ps(x, _mm512_cvtepi32_ps(i)));
}

HDR_INLINE __m512 Octave(const OctaveTable::View& t, __m512 x)
{
    const __mmask16 over = _mm512_cmp_ps_mask(x, _mm512_set1_ps(t.low), _CMP_GT_OQ);
    const __mmask16 top = _mm512_cmp_ps_mask(x, _mm512_set1_ps(t.high), _CMP_GE_OQ);
    const __mmask16 inside = static_cast<__mmask16>(over & ~top);
    // Arguments outside read step 0, whose value is then replaced.
    const __m512i d =
        _mm512_maskz_sub_epi32(inside, _mm512_castps_si512(x), _mm512_set1_epi32(static_cast<int>(t.lowBits)));
    const __m512i i = _mm512_srli_epi32(d, static_cast<unsigned>(t.shift));
    const __m512 frac = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_and_si512(d, _mm512_set1_epi32((1 << t.shift) - 1))),
                                      _mm512_set1_ps(1.0f / static_cast<float>(1 << t.shift)));
    __m512 v = Interpolate(t.values, i, frac);
    v = _mm512_mask_blend_ps(over, _mm512_set1_ps(t.below), v);
    return _mm512_mask_blend_ps(top, v, _mm512_set1_ps(t.above));
}

HDR_INLINE __m512i Levels(const OctaveLevels::View& t, __m512 x)
{
    const __mmask16 over = _mm512_cmp_ps_mask(x, _mm512_set1_ps(t.low), _CMP_GT_OQ);
    const __mmask16 top = _mm512_cmp_ps_mask(x, _mm512_set1_ps(1.0f), _CMP_GE_OQ);
    const __mmask16 inside = static_cast<__mmask16>(over & ~top);
    const __m512i d =
        _mm512_maskz_sub_epi32(inside, _mm512_castps_si512(x), _mm512_set1_epi32(static_cast<int>(t.lowBits)));
    const __m512i i = _mm512_srli_epi32(d, static_cast<unsigned>(t.shift));
    const __m512i level =
        _mm512_maskz_and_epi32(inside, _mm512_i32gather_epi32(i, t.levels, 1), _mm512_set1_epi32(0xFF));
    return _mm512_mask_mov_epi32(level, top, _mm512_set1_epi32(255));
}

// k0 x a + k1 x b + k2 x c, added left to right.
HDR_INLINE __m512d Dot(const double* k, __m512d a, __m512d b, __m512d c)
{
    const __m512d ab = _mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(k[0]), a), _mm512_mul_pd(_mm512_set1_pd(k[1]), b));
    return _mm512_add_pd(ab, _mm512_mul_pd(_mm512_set1_pd(k[2]), c));
}

struct Eight {
    __m512d c[3];
};

HDR_INLINE __m512d Top(const Eight& f) { return _mm512_max_pd(_mm512_max_pd(f.c[0], f.c[1]), f.c[2]); }

HDR_INLINE void Gamut(Eight& f)
{
    const __m512d zero = _mm512_setzero_pd();
    const __m512d low = _mm512_min_pd(_mm512_min_pd(f.c[0], f.c[1]), f.c[2]);
    const __mmask8 outside = _mm512_cmp_pd_mask(low, zero, _CMP_LT_OQ);
    if (!outside)
        return;
    const double weights[3] = {0.2126, 0.7152, 0.0722};
    const __m512d y = Dot(weights, f.c[0], f.c[1], f.c[2]);
    // y / (y - low), and 0 where y <= 0.
    const __m512d s = _mm512_maskz_div_pd(_mm512_cmp_pd_mask(y, zero, _CMP_NLE_UQ), y, _mm512_sub_pd(y, low));
    for (__m512d& v : f.c) {
        __m512d moved = _mm512_add_pd(y, _mm512_mul_pd(s, _mm512_sub_pd(v, y)));
        moved = _mm512_mask_mov_pd(moved, _mm512_cmp_pd_mask(moved, zero, _CMP_LT_OQ), zero);
        moved = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(v, low, _CMP_NEQ_UQ), moved);
        v = _mm512_mask_mov_pd(v, outside, moved);
    }
}

// Sixteen pixels' levels, each in the low byte of a 32-bit lane, as 48 bytes.
HDR_INLINE void StorePixels(uint8_t* out, __m512i first, __m512i second, __m512i third)
{
    const __m512i packed =
        _mm512_or_si512(first, _mm512_or_si512(_mm512_slli_epi32(second, 8), _mm512_slli_epi32(third, 16)));
    const __m256i squeeze =
        _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13,
                         14, -1, -1, -1, -1);
    alignas(32) uint8_t lanes[64];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), _mm256_shuffle_epi8(_mm512_castsi512_si256(packed), squeeze));
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 32),
                       _mm256_shuffle_epi8(_mm512_extracti64x4_epi64(packed, 1), squeeze));
    for (int quarter = 0; quarter < 4; ++quarter)
        std::memcpy(out + 12 * quarter, lanes + 16 * quarter, 12);
}

}  // namespace

size_t HdrRow8Avx512(const HdrRowTables& t, const float* r, const float* g, const float* b, size_t n,
                     uint8_t* out, bool bgr)
{
    // Step by step over a block, as the AVX2 version does, so that the gathers overlap.
    constexpr size_t kBlock = 64;
    alignas(64) float light[3][kBlock];
    alignas(64) float scalar[kBlock];  // the luminance, then the largest component
    alignas(64) double linear[3][kBlock];
    alignas(64) float encoded[3][kBlock];
    const size_t whole = n & ~size_t{15};
    for (size_t start = 0; start < whole; start += kBlock) {
        const size_t count = std::min(kBlock, whole - start);
        const float* in[3] = {r + start, g + start, b + start};
        for (int c = 0; c < 3; ++c)
            for (size_t i = 0; i < count; i += 16)
                _mm512_store_ps(light[c] + i, Light(t, _mm512_loadu_ps(in[c] + i)));
        if (t.hlg) {
            for (size_t i = 0; i < count; i += 8) {
                const auto wide = [&](int c) { return _mm512_cvtps_pd(_mm256_load_ps(light[c] + i)); };
                _mm256_store_ps(scalar + i, _mm512_cvtpd_ps(Dot(t.hlgLuma, wide(0), wide(1), wide(2))));
            }
            for (size_t i = 0; i < count; i += 16) {
                const __m512 gain = Octave(t.gain, _mm512_load_ps(scalar + i));
                for (auto& c : light)
                    _mm512_store_ps(c + i, _mm512_mul_ps(_mm512_load_ps(c + i), gain));
            }
        }
        for (size_t i = 0; i < count; i += 8) {
            const auto wide = [&](int c) { return _mm512_cvtps_pd(_mm256_load_ps(light[c] + i)); };
            const __m512d lr = wide(0), lg = wide(1), lb = wide(2);
            Eight f{{Dot(t.matrix[0], lr, lg, lb), Dot(t.matrix[1], lr, lg, lb), Dot(t.matrix[2], lr, lg, lb)}};
            for (int c = 0; c < 3; ++c)
                _mm512_store_pd(linear[c] + i, f.c[c]);
            _mm256_store_ps(scalar + i, _mm512_cvtpd_ps(Top(f)));
        }
        for (size_t i = 0; i < count; i += 16) {
            alignas(64) float factors[16];
            _mm512_store_ps(factors, Octave(t.factor, _mm512_load_ps(scalar + i)));
            for (size_t half = 0; half < 16; half += 8) {
                Eight f{{_mm512_load_pd(linear[0] + i + half), _mm512_load_pd(linear[1] + i + half),
                         _mm512_load_pd(linear[2] + i + half)}};
                const __mmask8 over = _mm512_cmp_pd_mask(Top(f), _mm512_set1_pd(t.knee), _CMP_GT_OQ);
                const __m512d factor = _mm512_cvtps_pd(_mm256_load_ps(factors + half));
                for (__m512d& v : f.c)
                    v = _mm512_mask_mul_pd(v, over, v, factor);
                Gamut(f);
                for (int c = 0; c < 3; ++c)
                    _mm256_store_ps(encoded[c] + i + half, _mm512_cvtpd_ps(f.c[c]));
            }
        }
        for (size_t i = 0; i < count; i += 16) {
            const __m512i c0 = Levels(t.levels, _mm512_load_ps(encoded[0] + i));
            const __m512i c1 = Levels(t.levels, _mm512_load_ps(encoded[1] + i));
            const __m512i c2 = Levels(t.levels, _mm512_load_ps(encoded[2] + i));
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
