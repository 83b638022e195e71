#include "pixels/red_blue_swap.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define STILLCUTTER_HAVE_X86_SWAP 1
#endif

namespace pixels {

namespace {

using RowFunction = void (*)(const uint8_t* src, uint8_t* dst, size_t pixels, const uint8_t* next);

void SwapRowPortable(const uint8_t* src, uint8_t* dst, size_t pixels, const uint8_t* /*next*/)
{
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t first = src[0];
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = first;
        src += 3;
        dst += 3;
    }
}

#ifdef STILLCUTTER_HAVE_X86_SWAP
__attribute__((target("ssse3"))) inline void SwapFourPixels(const uint8_t*& src, uint8_t*& dst)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(v, order));
    src += 12;
    dst += 12;
}

// Four pixels (12 bytes) a step: one 16-byte load, one byte shuffle, one 16-byte store. The
// loops stop while at least two more pixels remain, so neither the 16-byte load nor the store
// reaches past the end of its row; the rest goes pixel by pixel. The next row is fetched into
// the cache while this one is turned (one cache line every 48 bytes).
__attribute__((target("ssse3"))) void SwapRowSsse3(const uint8_t* src, uint8_t* dst, size_t pixels,
                                                   const uint8_t* next)
{
    size_t i = 0;
    for (; i + 22 <= pixels; i += 16) {
        _mm_prefetch(reinterpret_cast<const char*>(next + 3 * i), _MM_HINT_T0);
        for (int k = 0; k < 4; ++k)
            SwapFourPixels(src, dst);
    }
    for (; i + 6 <= pixels; i += 4)
        SwapFourPixels(src, dst);
    SwapRowPortable(src, dst, pixels - i, nullptr);
}

// Eight pixels a step, two groups of four, one in each 16-byte half of the register (the byte
// shuffle does not cross the halves): about twice the speed of the SSSE3 loop. Prefetching and
// the tail as there.
__attribute__((target("avx2"))) inline void SwapEightPixels(const uint8_t*& src, uint8_t*& dst)
{
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15,
                                           2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
    const __m256i v = _mm256_shuffle_epi8(
        _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(src + 12), reinterpret_cast<const __m128i*>(src)),
        order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 12), _mm256_extracti128_si256(v, 1));
    src += 24;
    dst += 24;
}

__attribute__((target("avx2"))) void SwapRowAvx2(const uint8_t* src, uint8_t* dst, size_t pixels,
                                                 const uint8_t* next)
{
    size_t i = 0;
    for (; i + 18 <= pixels; i += 16) {
        _mm_prefetch(reinterpret_cast<const char*>(next + 3 * i), _MM_HINT_T0);
        SwapEightPixels(src, dst);
        SwapEightPixels(src, dst);
    }
    for (; i + 6 <= pixels; i += 4)
        SwapFourPixels(src, dst);
    SwapRowPortable(src, dst, pixels - i, nullptr);
}
#endif

RowFunction PickRowFunction()
{
#ifdef STILLCUTTER_HAVE_X86_SWAP
    if (__builtin_cpu_supports("avx2"))
        return SwapRowAvx2;
    if (__builtin_cpu_supports("ssse3"))
        return SwapRowSsse3;
#endif
    return SwapRowPortable;
}

}  // namespace

void SwapRedBlueRow(const uint8_t* src, uint8_t* dst, size_t pixels, const uint8_t* next)
{
    static const RowFunction swapRow = PickRowFunction();
    swapRow(src, dst, pixels, next);
}

void SwapRedBlue(const uint8_t* src, uint8_t* dst, size_t pixels)
{
    // With no row of its own to come, the row itself is what is prefetched (already in reach).
    SwapRedBlueRow(src, dst, pixels, src);
}

}  // namespace pixels
