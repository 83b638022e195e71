// The row kernels, sixteen pixels a step (this file is built with -mavx2).
#if defined(__x86_64__) || defined(__i386__)
#include "media/colour/yuv_row_kernels_body.h"

#include <immintrin.h>

namespace media::colour {

namespace {

struct Avx2 {
    using T = __m256i;
    static constexpr int W = 16;
    static T Widen(const uint8_t* p) { return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
    static T Load(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(int16_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static void StoreBytes(uint8_t* p, T v)
    {
        // The pack works within each 128-bit half: its two results are in quarters 0 and 2.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
    }
    static T Set(int16_t v) { return _mm256_set1_epi16(v); }
    static T Add(T a, T b) { return _mm256_add_epi16(a, b); }
    static T Sub(T a, T b) { return _mm256_sub_epi16(a, b); }
    static T AddSat(T a, T b) { return _mm256_adds_epi16(a, b); }
    static T SubSat(T a, T b) { return _mm256_subs_epi16(a, b); }
    static T MulLo(T a, T b) { return _mm256_mullo_epi16(a, b); }
    static T MulHrs(T a, T b) { return _mm256_mulhrs_epi16(a, b); }
    template <int n> static T Shl(T a) { return _mm256_slli_epi16(a, n); }
    template <int n> static T Sar(T a) { return _mm256_srai_epi16(a, n); }
    static void Zip(T a, T b, T& lo, T& hi)
    {
        // The unpacks work within each 128-bit half; the halves are put back in order.
        const __m256i l = _mm256_unpacklo_epi16(a, b), h = _mm256_unpackhi_epi16(a, b);
        lo = _mm256_permute2x128_si256(l, h, 0x20);
        hi = _mm256_permute2x128_si256(l, h, 0x31);
    }
};

}  // namespace

const YuvRowKernels kAvx2YuvRowKernels = {"avx2", Blend<Avx2>, Widen<Avx2>, Matrix<Avx2>};

}  // namespace media::colour
#endif
