// The row kernels, thirty-two pixels a step (this file is built with -mavx512f -mavx512bw
// -mavx512vbmi).
#if defined(__x86_64__) || defined(__i386__)
#include "media/colour/yuv_row_kernels_body.h"

#include <immintrin.h>

#include <array>

// GCC 12's AVX-512 intrinsics start some results from a deliberately undefined vector, which its
// own flow analysis then reports as used uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace media::colour {

namespace {

// Where bytes from ... from + 63 of 32 pixels come from in the permute's two sources (below):
// pixel i's component c, at byte 3 i + c.
constexpr std::array<uint8_t, 64> PixelBytes(int from)
{
    std::array<uint8_t, 64> index{};
    for (int o = 0; o < 64; ++o) {
        const int i = (from + o) / 3 % 32, c = (from + o) % 3;
        const int inQuarter = 16 * (i / 8) + i % 8;
        index[static_cast<size_t>(o)] = static_cast<uint8_t>(c == 0 ? inQuarter : c == 1 ? inQuarter + 8 : 64 + inQuarter);
    }
    return index;
}

struct Avx512 {
    using T = __m512i;
    static constexpr int W = 32;
    static T Widen(const uint8_t* p)
    {
        return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    static T Load(const int16_t* p) { return _mm512_loadu_si512(p); }
    static void Store(int16_t* p, T v) { _mm512_storeu_si512(p, v); }
    // Thirty-two pixels, 96 bytes, each byte picked from the packed first two planes or the
    // packed third by VBMI's two-source byte permute. A pack works within each 128-bit quarter:
    // quarter q of the pair holds pixels 8q ... 8q + 7 of the first plane, then of the second.
    static void StorePixels(uint8_t* p, T first, T second, T third)
    {
        static constexpr auto kLow = PixelBytes(0), kHigh = PixelBytes(64);
        const __m512i pair = _mm512_packus_epi16(first, second), last = _mm512_packus_epi16(third, third);
        const __m512i low = _mm512_permutex2var_epi8(pair, _mm512_loadu_si512(kLow.data()), last);
        const __m512i high = _mm512_permutex2var_epi8(pair, _mm512_loadu_si512(kHigh.data()), last);
        _mm512_storeu_si512(p, low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 64), _mm512_castsi512_si256(high));
    }
    static T Set(int16_t v) { return _mm512_set1_epi16(v); }
    static T Add(T a, T b) { return _mm512_add_epi16(a, b); }
    static T Sub(T a, T b) { return _mm512_sub_epi16(a, b); }
    static T Xor(T a, T b) { return _mm512_xor_si512(a, b); }
    static T AddSat(T a, T b) { return _mm512_adds_epi16(a, b); }
    static T SubSat(T a, T b) { return _mm512_subs_epi16(a, b); }
    static T MulLo(T a, T b) { return _mm512_mullo_epi16(a, b); }
    static T MulHrs(T a, T b) { return _mm512_mulhrs_epi16(a, b); }
    template <int n> static T Shl(T a) { return _mm512_slli_epi16(a, n); }
    template <int n> static T Sar(T a) { return _mm512_srai_epi16(a, n); }
    static void Zip(T a, T b, T& lo, T& hi)
    {
        // The unpacks work within each 128-bit quarter; the quarters are put back in order.
        const __m512i l = _mm512_unpacklo_epi16(a, b), h = _mm512_unpackhi_epi16(a, b);
        lo = _mm512_permutex2var_epi64(l, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), h);
        hi = _mm512_permutex2var_epi64(l, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), h);
    }
};

}  // namespace

const YuvRowKernels kAvx512YuvRowKernels = {"avx512", Blend<Avx512>, Widen<Avx512>, UnpackPacked422Ssse3, Matrix<Avx512>, WidenMatrix2<Avx512>};

}  // namespace media::colour
#endif
