#include "media/es/nal_bits.h"

namespace media::es {

void Unescape(std::span<const uint8_t> nal, size_t limit, std::vector<uint8_t>& out)
{
    out.clear();
    int zeros = 0;
    for (size_t i = 0; i < nal.size() && out.size() < limit; ++i) {
        const uint8_t b = nal[i];
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        out.push_back(b);
    }
}

uint32_t BitReader::Bits(int n)
{
    if (n <= 0)
        return 0;
    if (m_failed || m_at + static_cast<size_t>(n) > m_bytes.size() * 8) {
        m_failed = true;
        m_at = m_bytes.size() * 8;
        return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++m_at)
        v = v << 1 | ((m_bytes[m_at >> 3] >> (7 - (m_at & 7))) & 1u);
    return v;
}

void BitReader::Skip(size_t n)
{
    if (m_failed || m_at + n > m_bytes.size() * 8) {
        m_failed = true;
        m_at = m_bytes.size() * 8;
        return;
    }
    m_at += n;
}

uint32_t BitReader::Ue()
{
    int zeros = 0;
    while (!Bit()) {
        if (m_failed || ++zeros > 31) {
            m_failed = true;
            return 0;
        }
    }
    if (zeros == 0)
        return 0;
    return ((1u << zeros) - 1) + Bits(zeros);
}

int32_t BitReader::Se()
{
    const uint32_t k = Ue();
    return k & 1 ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
}

}  // namespace media::es
