#include "stills/png_row_filter.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace stills {

namespace {

// --- the plain version: the definition --------------------------------------------------------

// Paeth's predictor: of the left, upper and upper-left bytes, the one nearest to
// left + upper - upper-left, ties going in that order.
inline int PaethPredictor(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : bc;
}

inline uint64_t Magnitude(uint8_t byte) { return static_cast<uint64_t>(std::abs(static_cast<int>(static_cast<int8_t>(byte)))); }

// The sums of magnitudes of the row unfiltered and under Sub, Up and Paeth (Up and Paeth only
// for 8 bits), the filtered bytes in `sub`, `up` and `paeth`, from byte `from` on.
void CandidatesPlain(const uint8_t* row, const uint8_t* above, size_t from, size_t size, size_t bpp, bool eightBit,
                     uint8_t* sub, uint8_t* up, uint8_t* paeth, uint64_t sums[4])
{
    for (size_t i = from; i < size; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int c = i >= bpp ? above[i - bpp] : 0;
        sub[i] = static_cast<uint8_t>(row[i] - a);
        sums[0] += Magnitude(row[i]);
        sums[1] += Magnitude(sub[i]);
        if (eightBit) {
            up[i] = static_cast<uint8_t>(row[i] - above[i]);
            paeth[i] = static_cast<uint8_t>(row[i] - PaethPredictor(a, above[i], c));
            sums[2] += Magnitude(up[i]);
            sums[3] += Magnitude(paeth[i]);
        }
    }
}

#if defined(__SSE2__)
// --- SSE2 (every x86-64 processor): 16 bytes at a time, the same results ----------------------

// |x| of each byte read as signed, as an unsigned byte: the smaller of x and -x.
inline __m128i Magnitudes(__m128i x) { return _mm_min_epu8(x, _mm_sub_epi8(_mm_setzero_si128(), x)); }

// Adds the magnitudes of 16 bytes to two 64-bit lanes.
inline __m128i AddMagnitudes(__m128i sum, __m128i x)
{
    return _mm_add_epi64(sum, _mm_sad_epu8(Magnitudes(x), _mm_setzero_si128()));
}

// Paeth's predictor for 8 bytes widened to 16-bit lanes.
inline __m128i PaethPredictor16(__m128i a, __m128i b, __m128i c)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bc = _mm_sub_epi16(b, c);
    const __m128i ac = _mm_sub_epi16(a, c);
    const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc));
    const __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(zero, ac));
    const __m128i abc = _mm_add_epi16(bc, ac);
    const __m128i pc = _mm_max_epi16(abc, _mm_sub_epi16(zero, abc));
    const __m128i smallest = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
    const __m128i takeA = _mm_cmpeq_epi16(pa, smallest);
    const __m128i takeB = _mm_andnot_si128(takeA, _mm_cmpeq_epi16(pb, smallest));
    const __m128i takeC = _mm_andnot_si128(_mm_or_si128(takeA, takeB), _mm_set1_epi16(-1));
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(takeA, a), _mm_and_si128(takeB, b)), _mm_and_si128(takeC, c));
}

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline uint64_t Total(__m128i sum)
{
    uint64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sum);
    return lanes[0] + lanes[1];
}

// CandidatesPlain from byte `bpp` on, 16 bytes at a time; returns where it stopped (the rest,
// fewer than 16 bytes, is the plain version's).
size_t CandidatesSse2(const uint8_t* row, const uint8_t* above, size_t size, size_t bpp, bool eightBit,
                      uint8_t* sub, uint8_t* up, uint8_t* paeth, uint64_t sums[4])
{
    const __m128i zero = _mm_setzero_si128();
    __m128i none = zero, subSum = zero, upSum = zero, paethSum = zero;
    size_t i = bpp;
    for (; i + 16 <= size; i += 16) {
        const __m128i x = Load(row + i);
        const __m128i a = Load(row + i - bpp);
        const __m128i s = _mm_sub_epi8(x, a);
        Store(sub + i, s);
        none = AddMagnitudes(none, x);
        subSum = AddMagnitudes(subSum, s);
        if (!eightBit)
            continue;
        const __m128i b = Load(above + i);
        const __m128i c = Load(above + i - bpp);
        const __m128i u = _mm_sub_epi8(x, b);
        Store(up + i, u);
        upSum = AddMagnitudes(upSum, u);
        const __m128i low = PaethPredictor16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                             _mm_unpacklo_epi8(c, zero));
        const __m128i high = PaethPredictor16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                              _mm_unpackhi_epi8(c, zero));
        const __m128i p = _mm_sub_epi8(x, _mm_packus_epi16(low, high));
        Store(paeth + i, p);
        paethSum = AddMagnitudes(paethSum, p);
    }
    sums[0] += Total(none);
    sums[1] += Total(subSum);
    sums[2] += Total(upSum);
    sums[3] += Total(paethSum);
    return i;
}
#endif

}  // namespace

void FilterPngRow(const uint8_t* row, const uint8_t* above, size_t size, int bytesPerPixel, uint8_t* out,
                  uint8_t* scratch, bool plain)
{
    const auto bpp = static_cast<size_t>(bytesPerPixel);
    const bool eightBit = bpp == 3;
    uint8_t* sub = scratch;
    uint8_t* up = scratch + size;
    uint8_t* paeth = scratch + 2 * size;
    uint64_t sums[4] = {};
    // The first pixel has no left neighbour: the plain version takes it, and the rest unless
    // the vector version does.
    const size_t first = bpp < size ? bpp : size;
    CandidatesPlain(row, above, 0, first, bpp, eightBit, sub, up, paeth, sums);
    size_t done = first;
#if defined(__SSE2__)
    if (!plain && first == bpp)
        done = CandidatesSse2(row, above, size, bpp, eightBit, sub, up, paeth, sums);
#else
    (void)plain;
#endif
    CandidatesPlain(row, above, done, size, bpp, eightBit, sub, up, paeth, sums);

    // The least sum wins; None on a tie, then Sub, Up, Paeth.
    const uint8_t* candidates[4] = {row, sub, up, paeth};
    const PngFilter filters[4] = {PngFilter::None, PngFilter::Sub, PngFilter::Up, PngFilter::Paeth};
    int best = 0;
    for (int f = 1; f < (eightBit ? 4 : 2); ++f)
        if (sums[f] < sums[best])
            best = f;
    out[0] = static_cast<uint8_t>(filters[best]);
    std::memcpy(out + 1, candidates[best], size);
}

}  // namespace stills
