// The row kernels, thirty-two pixels a step (this file is built with -mavx512f -mavx512bw).
#if defined(__x86_64__) || defined(__i386__)
#include "media/colour/yuv_row_kernels_body.h"

#include <immintrin.h>

// GCC 12's AVX-512 intrinsics start some results from a deliberately undefined vector, which its
// own flow analysis then reports as used uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace media::colour {

namespace {

struct Avx512 {
    using T = __m512i;
    static constexpr int W = 32;
    static T Widen(const uint8_t* p)
    {
        return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    static T Load(const int16_t* p) { return _mm512_loadu_si512(p); }
    static void Store(int16_t* p, T v) { _mm512_storeu_si512(p, v); }
    static void StoreBytes(uint8_t* p, T v)
    {
        // The pack works within each 128-bit quarter: its four results are in eighths 0, 2, 4, 6.
        const __m512i packed = _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7),
                                                        _mm512_packus_epi16(v, v));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_castsi512_si256(packed));
    }
    static T Set(int16_t v) { return _mm512_set1_epi16(v); }
    static T Add(T a, T b) { return _mm512_add_epi16(a, b); }
    static T Sub(T a, T b) { return _mm512_sub_epi16(a, b); }
    static T AddSat(T a, T b) { return _mm512_adds_epi16(a, b); }
    static T SubSat(T a, T b) { return _mm512_subs_epi16(a, b); }
    static T MulLo(T a, T b) { return _mm512_mullo_epi16(a, b); }
    static T MulHrs(T a, T b) { return _mm512_mulhrs_epi16(a, b); }
    template <int n> static T Shl(T a) { return _mm512_slli_epi16(a, n); }
    template <int n> static T Sar(T a) { return _mm512_srai_epi16(a, n); }
    static void Zip(T a, T b, T& lo, T& hi)
    {
        // Lane i of the pair: a's lane i / 2 when i is even, b's (index 32 + i / 2) when odd.
        alignas(64) static constexpr int16_t kLow[32] = {
            0, 32, 1, 33, 2, 34, 3, 35, 4, 36, 5, 37, 6, 38, 7, 39,
            8, 40, 9, 41, 10, 42, 11, 43, 12, 44, 13, 45, 14, 46, 15, 47};
        alignas(64) static constexpr int16_t kHigh[32] = {
            16, 48, 17, 49, 18, 50, 19, 51, 20, 52, 21, 53, 22, 54, 23, 55,
            24, 56, 25, 57, 26, 58, 27, 59, 28, 60, 29, 61, 30, 62, 31, 63};
        lo = _mm512_permutex2var_epi16(a, _mm512_load_si512(kLow), b);
        hi = _mm512_permutex2var_epi16(a, _mm512_load_si512(kHigh), b);
    }
};

}  // namespace

const YuvRowKernels kAvx512YuvRowKernels = {"avx512", Blend<Avx512>, Widen<Avx512>, Matrix<Avx512>};

}  // namespace media::colour
#endif
