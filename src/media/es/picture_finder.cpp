#include "media/es/picture_finder.h"

#include "media/es/picture_finders.h"

#include <algorithm>
#include <cstring>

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
        const void* hit = std::memchr(d + i, 1, n - i);
        const size_t j = hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - d) : n;
        // Bytes i .. j - 1 hold no 01: collected as they are, their trailing zeros counted.
        if (j > i) {
            if (m_collecting) {
                const size_t take = std::min(j - i, m_want - m_unitBytes.size());
                m_unitBytes.insert(m_unitBytes.end(), d + i, d + i + take);
                if (m_unitBytes.size() >= m_want)
                    Dispatch();
            }
            size_t k = j;
            int zeros = 0;
            while (k > i && zeros < 2 && d[k - 1] == 0) {
                --k;
                ++zeros;
            }
            m_zeros = k == i ? std::min(2, m_zeros + zeros) : zeros;
        }
        if (!hit)
            break;
        if (m_zeros >= 2) {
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
        } else {
            if (m_collecting) {
                m_unitBytes.push_back(1);
                if (m_unitBytes.size() >= m_want)
                    Dispatch();
            }
            m_zeros = 0;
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
