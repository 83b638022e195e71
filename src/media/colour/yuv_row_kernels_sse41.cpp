// The row kernels, eight pixels a step (this file is built with -msse4.1).
#if defined(__x86_64__) || defined(__i386__)
#include "media/colour/yuv_row_kernels_body.h"

#include <immintrin.h>

namespace media::colour {

namespace {

// Eight 16-bit lanes in one 128-bit register. No halves need putting back in order, so Zip is just
// the two unpacks.
struct Sse41 {
    using T = __m128i;
    static constexpr int W = 8;
    // Reads only eight bytes, p ... p + 7, and zero-extends them into 16-bit lanes.
    static T Widen(const uint8_t* p) { return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
    static T Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(int16_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    // Eight pixels: bytes 0-15 and 16-23 of R,G,B (in the order given), each a shuffle of the
    // first two planes' bytes and one of the third's.
    static void StorePixels(uint8_t* p, T first, T second, T third)
    {
        __m128i a, b;
        // Packing saturates to 0 ... 255: the pair holds the first plane's eight bytes followed by
        // the second's, and the third plane's pack holds its eight bytes twice.
        Shuffle(_mm_packus_epi16(first, second), _mm_packus_epi16(third, third), a, b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), b);
    }
    // A -1 index yields a zero byte, so each OR merges the pair's bytes with the third plane's
    // into interleaved pixels: `a` gets output bytes 0-15 and `b` bytes 16-23 in its low half.
    static void Shuffle(T pair, T third, T& a, T& b)
    {
        const __m128i pairA = _mm_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
        const __m128i thirdA = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
        const __m128i pairB = _mm_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m128i thirdB = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
        a = _mm_or_si128(_mm_shuffle_epi8(pair, pairA), _mm_shuffle_epi8(third, thirdA));
        b = _mm_or_si128(_mm_shuffle_epi8(pair, pairB), _mm_shuffle_epi8(third, thirdB));
    }
    static T Set(int16_t v) { return _mm_set1_epi16(v); }
    static T Add(T a, T b) { return _mm_add_epi16(a, b); }
    static T Sub(T a, T b) { return _mm_sub_epi16(a, b); }
    static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
    static T AddSat(T a, T b) { return _mm_adds_epi16(a, b); }
    static T SubSat(T a, T b) { return _mm_subs_epi16(a, b); }
    static T MulLo(T a, T b) { return _mm_mullo_epi16(a, b); }
    static T MulHrs(T a, T b) { return _mm_mulhrs_epi16(a, b); }
    template <int n> static T Shl(T a) { return _mm_slli_epi16(a, n); }
    template <int n> static T Sar(T a) { return _mm_srai_epi16(a, n); }
    static void Zip(T a, T b, T& lo, T& hi)
    {
        lo = _mm_unpacklo_epi16(a, b);
        hi = _mm_unpackhi_epi16(a, b);
    }
};

}  // namespace

// Sixteen pixels a step: each 16 bytes shuffled into 8 luma samples, then 4 Cb and 4 Cr; the two
// halves' luma joined, and their chroma sorted into 8 Cb and 8 Cr.
void UnpackPacked422Ssse3(const uint8_t* row, int width, const uint8_t* order, uint8_t* y, uint8_t* cb, uint8_t* cr)
{
    // The byte shuffle for one 16-byte run of four groups: luma picks fill bytes 0-7 in pixel
    // order, then come the four Cb picks, then the four Cr picks.
    alignas(16) int8_t pick[16];
    // For example, with YUY2's order 0 1 2 3, group 1 gives luma picks 4 and 6, Cb pick 5 and Cr
    // pick 7.
    for (int g = 0; g < 4; ++g) {
        pick[2 * g] = static_cast<int8_t>(4 * g + order[0]);
        pick[2 * g + 1] = static_cast<int8_t>(4 * g + order[2]);
        pick[8 + g] = static_cast<int8_t>(4 * g + order[1]);
        pick[12 + g] = static_cast<int8_t>(4 * g + order[3]);
    }
    // This is an aligned load, which is why `pick` is declared alignas(16).
    const __m128i groups = _mm_load_si128(reinterpret_cast<const __m128i*>(pick));
    // unpackhi below joins a's four Cb and four Cr with b's. This shuffle moves both halves' Cb
    // into bytes 0-7 and their Cr into bytes 8-15.
    const __m128i chroma = _mm_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
    int x = 0;
    // Each step reads 32 bytes of the row, which is 16 pixels. The remaining pixels, fewer than
    // 16, go through the plain loop starting at x.
    for (; x + 16 <= width; x += 16) {
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * x)), groups);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * x + 16)), groups);
        // The low eight bytes of a and of b are their luma samples, so together they give 16 luma
        // samples in pixel order.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x), _mm_unpacklo_epi64(a, b));
        const __m128i c = _mm_shuffle_epi8(_mm_unpackhi_epi64(a, b), chroma);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + x / 2), c);
        // Cr is in the high eight bytes of c, so they are moved down before the 8-byte store.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + x / 2), _mm_unpackhi_epi64(c, c));
    }
    UnpackPlain(row, x, width, order, y, cb, cr);
}

// Blend, widen, matrix and widenMatrix2 are the shared templates built here with SSE4.1; unpacking
// is the SSSE3 routine.
const YuvRowKernels kSse41YuvRowKernels = {"sse4.1", Blend<Sse41>, Widen<Sse41>, UnpackPacked422Ssse3, Matrix<Sse41>, WidenMatrix2<Sse41>};

}  // namespace media::colour
#endif
