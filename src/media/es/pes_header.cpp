#include "media/es/pes_header.h"

namespace media::es {

bool HasHeaderFields(uint8_t id)
{
    switch (id) {
    case 0xBC:  // program stream map
    case 0xBE:  // padding
    case 0xBF:  // private stream 2
    case 0xF0:  // ECM
    case 0xF1:  // EMM
    case 0xF2:  // DSM-CC
    case 0xF8:  // H.222.1 type E
    case 0xFF:  // program stream directory
        return false;
    default:
        return true;
    }
}

int64_t ReadTimeStamp(const uint8_t* p)
{
    return (int64_t{p[0] & 0x0E} << 29) | (int64_t{p[1]} << 22) | (int64_t{p[2] & 0xFE} << 14) |
           (int64_t{p[3]} << 7) | (int64_t{p[4]} >> 1);
}

std::optional<PesHeader> ReadPesHeader(std::span<const uint8_t> b, bool mpeg1Allowed)
{
    if (b.size() < 6 || b[0] != 0 || b[1] != 0 || b[2] != 1)
        return std::nullopt;
    PesHeader h;
    h.streamId = b[3];
    h.packetLength = static_cast<uint16_t>(b[4] << 8 | b[5]);
    if (!HasHeaderFields(h.streamId)) {
        h.headerSize = 6;
        return h;
    }
    if (b.size() < 7)
        return std::nullopt;
    if ((b[6] & 0xC0) == 0x80) {
        if (b.size() < 9)
            return std::nullopt;
        const uint8_t flags = b[7] >> 6;
        h.headerSize = 9 + size_t{b[8]};
        if (b.size() < h.headerSize)
            return std::nullopt;
        if ((flags & 2) && b[8] >= 5)
            h.pts = ReadTimeStamp(&b[9]);
        if (flags == 3 && b[8] >= 10)
            h.dts = ReadTimeStamp(&b[14]);
        return h;
    }
    if (!mpeg1Allowed)
        return std::nullopt;
    // MPEG-1: up to 16 stuffing bytes, an optional STD buffer size, then the time stamps.
    size_t at = 6;
    for (int n = 0; at < b.size() && b[at] == 0xFF; ++at)
        if (++n > 16)
            return std::nullopt;
    if (at < b.size() && (b[at] & 0xC0) == 0x40)
        at += 2;
    if (at >= b.size())
        return std::nullopt;
    if ((b[at] & 0xF0) == 0x20) {
        if (at + 5 > b.size())
            return std::nullopt;
        h.pts = ReadTimeStamp(&b[at]);
        at += 5;
    } else if ((b[at] & 0xF0) == 0x30) {
        if (at + 10 > b.size())
            return std::nullopt;
        h.pts = ReadTimeStamp(&b[at]);
        h.dts = ReadTimeStamp(&b[at + 5]);
        at += 10;
    } else if (b[at] == 0x0F) {
        at += 1;
    } else {
        return std::nullopt;
    }
    h.headerSize = at;
    return h;
}

}  // namespace media::es
