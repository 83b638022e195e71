#include "media/colour/interleave.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace media::colour {

namespace {

using InterleaveFunction = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, size_t);

template <typename Sample>
void InterleavePortable(const Sample* a, const Sample* b, const Sample* c, Sample* dst, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, dst += 3) {
        dst[0] = a[i];
        dst[1] = b[i];
        dst[2] = c[i];
    }
}

#if defined(__x86_64__) || defined(__i386__)
#define STILLCUTTER_HAVE_X86_INTERLEAVE 1
__attribute__((target("ssse3"))) inline __m128i Merge(__m128i a, __m128i sa, __m128i b, __m128i sb, __m128i c, __m128i sc)
{
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, sa), _mm_shuffle_epi8(b, sb)), _mm_shuffle_epi8(c, sc));
}

// Sixteen pixels a step: three 16-byte loads, and each of the three 16-byte stores put together
// from one byte shuffle of each plane (-1 leaves a zero byte for the other two to fill).
__attribute__((target("ssse3"))) void InterleaveSsse3(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                                                      uint8_t* dst, size_t pixels)
{
    const __m128i a0 = _mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5);
    const __m128i b0 = _mm_setr_epi8(-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1);
    const __m128i c0 = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
    const __m128i a1 = _mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1);
    const __m128i b1 = _mm_setr_epi8(5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10);
    const __m128i c1 = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1);
    const __m128i a2 = _mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1);
    const __m128i b2 = _mm_setr_epi8(-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1);
    const __m128i c2 = _mm_setr_epi8(10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15);
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16, dst += 48) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), Merge(va, a0, vb, b0, vc, c0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), Merge(va, a1, vb, b1, vc, c1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), Merge(va, a2, vb, b2, vc, c2));
    }
    InterleavePortable(a + i, b + i, c + i, dst, pixels - i);
}
#endif

InterleaveFunction PickInterleave()
{
#ifdef STILLCUTTER_HAVE_X86_INTERLEAVE
    if (__builtin_cpu_supports("ssse3"))
        return InterleaveSsse3;
#endif
    return InterleavePortable<uint8_t>;
}

}  // namespace

void Interleave3(const uint8_t* first, const uint8_t* second, const uint8_t* third, uint8_t* dst, size_t pixels)
{
    static const InterleaveFunction interleave = PickInterleave();
    interleave(first, second, third, dst, pixels);
}

void Interleave3(const uint16_t* first, const uint16_t* second, const uint16_t* third, uint16_t* dst, size_t pixels)
{
    InterleavePortable(first, second, third, dst, pixels);
}

}  // namespace media::colour
