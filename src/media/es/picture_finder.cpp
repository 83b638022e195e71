#include "media/es/picture_finder.h"

#include "media/es/picture_finders.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace media::es {

PictureFinder::~PictureFinder() = default;

std::unique_ptr<PictureFinder> PictureFinder::For(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO: return MakeMpeg12Finder();
    case AV_CODEC_ID_H264: return MakeH264Finder();
    case AV_CODEC_ID_HEVC: return MakeHevcFinder();
    case AV_CODEC_ID_MPEG4: return MakeMpeg4Finder();
    default: return nullptr;
    }
}

const UnitPlace& PictureFinder::UnitAt(int64_t offset) const
{
    const Piece* oldest = &m_recent[m_recentNext];
    for (const Piece& p : m_recent)
        if (p.size > 0 && offset >= p.at && offset < p.at + p.size)
            return p.unit;
    return oldest->unit;
}

namespace {

// The first p >= from with d[p] and d[p + 1] both zero (p + 1 < n), or n: sixteen places at a
// time where the processor has SSE2. In coded video two zeros in a row are rare (H.264 and
// HEVC escape them), so this skips most of the stream at memory speed.
size_t FindZeroPair(const uint8_t* d, size_t from, size_t n)
{
    size_t p = from;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; p + 17 <= n; p += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p + 1));
        if (const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(a, b), zero)))
            return p + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; p + 1 < n; ++p)
        if (d[p] == 0 && d[p + 1] == 0)
            return p;
    return n;
}

// Where the next start code's 01 is in d[from .. n), `zeros` zero bytes (0 to 2) ending just
// before d[from]; n when there is none.
size_t NextStartCode(const uint8_t* d, size_t from, size_t n, int zeros)
{
    size_t k = from;
    for (; k < n && k < from + 2; ++k) {  // where the zeros before may be the carried ones
        if (d[k] == 1 && zeros >= 2)
            return k;
        zeros = d[k] == 0 ? std::min(zeros + 1, 2) : 0;
    }
    for (size_t p = k >= 2 ? k - 2 : 0; p < n;) {
        p = FindZeroPair(d, p, n);
        size_t q = p + 2;
        while (q < n && d[q] == 0)
            ++q;
        if (q >= n)
            return n;
        if (d[q] == 1 && q >= k)
            return q;
        p = q;
    }
    return n;
}

// The zero bytes (at most 2 counted) that end d[from .. n), `zeros` of them ending just before.
int TrailingZeros(const uint8_t* d, size_t from, size_t n, int zeros)
{
    int count = 0;
    for (size_t k = n; k > from && count < 2 && d[k - 1] == 0; --k)
        ++count;
    return static_cast<size_t>(count) == n - from ? std::min(2, zeros + count) : count;
}

}  // namespace

void PictureFinder::Feed(int64_t at, std::span<const uint8_t> data, const UnitPlace& unit)
{
    if (data.empty())
        return;
    m_recent[m_recentNext] = {at, static_cast<int64_t>(data.size()), unit};
    m_recentNext = (m_recentNext + 1) % static_cast<int>(std::size(m_recent));
    const uint8_t* d = data.data();
    const size_t n = data.size();
    size_t i = 0;
    if (m_awaitingCode) {
        m_awaitingCode = false;
        CodeByte(d[0]);
        m_zeros = d[0] == 0 ? 1 : 0;
        i = 1;
    }
    while (i < n) {
        const size_t j = NextStartCode(d, i, n, m_zeros);
        // Bytes i .. j - 1 begin no start code: collected as they are.
        if (m_collecting && j > i) {
            const size_t take = std::min(j - i, m_want - m_unitBytes.size());
            m_unitBytes.insert(m_unitBytes.end(), d + i, d + i + take);
            if (m_unitBytes.size() >= m_want)
                Dispatch();
        }
        if (j >= n) {
            m_zeros = TrailingZeros(d, i, n, m_zeros);
            break;
        }
        if (m_collecting)
            Dispatch();
        StartCode(at + static_cast<int64_t>(j));
        m_zeros = 0;
        if (j + 1 < n) {
            CodeByte(d[j + 1]);
            m_zeros = d[j + 1] == 0 ? 1 : 0;
            i = j + 2;
        } else {
            m_awaitingCode = true;
            i = j + 1;
        }
    }
}

void PictureFinder::StartCode(int64_t oneAt)
{
    m_unitAt = oneAt - 2;
    m_unitPlace = UnitAt(m_unitAt);
}

void PictureFinder::CodeByte(uint8_t code)
{
    m_unitBytes.assign(1, code);
    m_want = std::max<size_t>(Wants(code), 1);
    m_collecting = true;
    if (m_want == 1)
        Dispatch();
}

void PictureFinder::Dispatch()
{
    m_collecting = false;
    Take(m_unitAt, m_unitPlace, m_unitBytes);
}

void PictureFinder::Finish(int64_t /*end*/)
{
    m_awaitingCode = false;
    if (m_collecting)
        Dispatch();
}

FoundPicture& PictureFinder::Begin(int64_t at, const UnitPlace& unit)
{
    FoundPicture& p = m_pictures.emplace_back();
    p.es = at;
    p.unit = unit;
    return p;
}

void PictureFinder::MergeLast()
{
    if (m_pictures.size() >= 2)
        m_pictures.pop_back();
}

void PictureFinder::AddExtradata(std::span<const uint8_t> unitBytes)
{
    static constexpr uint8_t kStartCode[] = {0, 0, 1};
    m_extradata.insert(m_extradata.end(), std::begin(kStartCode), std::end(kStartCode));
    m_extradata.insert(m_extradata.end(), unitBytes.begin(), unitBytes.end());
}

}  // namespace media::es
