// The row kernels, sixteen pixels a step (this file is built with -mavx2).
#if defined(__x86_64__) || defined(__i386__)
#include "media/colour/yuv_row_kernels_body.h"

#include <immintrin.h>

namespace media::colour {

namespace {

// The vector type the shared kernels are instantiated over: sixteen 16-bit lanes in a 256-bit
// register, with the byte operations mostly confined to each 128-bit half.
struct Avx2 {
    using T = __m256i;
    static constexpr int W = 16;
    // Loads 16 bytes and zero-extends each into a 16-bit lane.
    static T Widen(const uint8_t* p) { return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
    static T Load(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(int16_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    // Sixteen pixels: the packs and shuffles work within each 128-bit half, so that each half
    // gives eight pixels (16 bytes and 8) as SSE4.1's version does.
    static void StorePixels(uint8_t* p, T first, T second, T third)
    {
        // The four masks are the SSE4.1 masks written twice, once per half, because the byte
        // shuffle only picks bytes within its own 128-bit half.
        const __m256i pairA = _mm256_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5,
                                               0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
        const __m256i thirdA = _mm256_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1,
                                                -1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
        const __m256i pairB = _mm256_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                               13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m256i thirdB = _mm256_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1,
                                                -1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
        // Packing saturates each value to 0 ... 255. In each half of `pair`, the low eight bytes
        // come from `first` and the high eight from `second`, and `last` holds the third plane's
        // eight bytes twice.
        const __m256i pair = _mm256_packus_epi16(first, second), last = _mm256_packus_epi16(third, third);
        // A -1 index yields a zero byte, so ORing the two shuffles interleaves the three planes:
        // `a` gets each half's first 16 output bytes, and `b` gets the next 8 in its low 8 bytes.
        const __m256i a = _mm256_or_si256(_mm256_shuffle_epi8(pair, pairA), _mm256_shuffle_epi8(last, thirdA));
        const __m256i b = _mm256_or_si256(_mm256_shuffle_epi8(pair, pairB), _mm256_shuffle_epi8(last, thirdB));
        // The low half carries pixels 0-7 (bytes 0-23) and the high half pixels 8-15 (bytes
        // 24-47). Each 24-byte run is written as a 16-byte store followed by an 8-byte store.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(a));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_castsi256_si128(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 24), _mm256_extracti128_si256(a, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 40), _mm256_extracti128_si256(b, 1));
    }
    static T Set(int16_t v) { return _mm256_set1_epi16(v); }
    static T Add(T a, T b) { return _mm256_add_epi16(a, b); }
    static T Sub(T a, T b) { return _mm256_sub_epi16(a, b); }
    static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
    static T AddSat(T a, T b) { return _mm256_adds_epi16(a, b); }
    static T SubSat(T a, T b) { return _mm256_subs_epi16(a, b); }
    static T MulLo(T a, T b) { return _mm256_mullo_epi16(a, b); }
    // Per lane this is (a x b + 2^14) >> 15, the rounded high half on which the fixed-point
    // coefficients rely.
    static T MulHrs(T a, T b) { return _mm256_mulhrs_epi16(a, b); }
    template <int n> static T Shl(T a) { return _mm256_slli_epi16(a, n); }
    template <int n> static T Sar(T a) { return _mm256_srai_epi16(a, n); }
    static void Zip(T a, T b, T& lo, T& hi)
    {
        // The unpacks work within each 128-bit half; the halves are put back in order.
        const __m256i l = _mm256_unpacklo_epi16(a, b), h = _mm256_unpackhi_epi16(a, b);
        // 0x20 joins the low halves of l and h, and 0x31 their high halves. So `lo` holds lanes
        // 0-7 of a and b taken in turn, and `hi` holds lanes 8-15.
        lo = _mm256_permute2x128_si256(l, h, 0x20);
        hi = _mm256_permute2x128_si256(l, h, 0x31);
    }
};

}  // namespace

// Blend, widen, matrix and widenMatrix2 are the shared templates built here with AVX2; unpacking
// is the SSSE3 routine shared by all vector versions.
const YuvRowKernels kAvx2YuvRowKernels = {"avx2", Blend<Avx2>, Widen<Avx2>, UnpackPacked422Ssse3, Matrix<Avx2>, WidenMatrix2<Avx2>};

}  // namespace media::colour
#endif
