#include "media/ts/ts_packets.h"

#include <algorithm>

namespace media::ts {

std::optional<PacketFormat> DetectPacketFormat(std::span<const uint8_t> head)
{
    static constexpr PacketFormat kFormats[] = {{188, 0}, {192, 4}, {204, 0}};
    for (const PacketFormat& f : kFormats) {
        size_t packets = 0;
        for (size_t at = f.offset; at < head.size() && head[at] == kSync; at += f.size)
            ++packets;
        const size_t fit = head.size() >= f.offset + 1 ? (head.size() - f.offset - 1) / f.size + 1 : 0;
        if (packets >= std::min<size_t>(4, fit) && packets >= 2)
            return f;
    }
    return std::nullopt;
}

PacketHeader ReadPacketHeader(const uint8_t* p)
{
    PacketHeader h;
    h.error = p[1] & 0x80;
    h.unitStart = p[1] & 0x40;
    h.pid = static_cast<uint16_t>((p[1] & 0x1F) << 8 | p[2]);
    h.continuity = p[3] & 0x0F;
    const int control = (p[3] >> 4) & 3;
    if (!(control & 1))
        return h;  // no payload
    size_t at = 4;
    if (control & 2)
        at += 1 + size_t{p[4]};
    if (at >= kTsPacket)
        return h;
    h.payloadAt = at;
    h.payloadSize = kTsPacket - at;
    return h;
}

bool PacketReader::SyncAt(const uint8_t* p, size_t got, size_t packets) const
{
    size_t seen = 0;
    for (size_t at = m_format.offset; at < got && seen < packets; at += m_format.size, ++seen)
        if (p[at] != kSync)
            return false;
    return seen > 0;
}

bool PacketReader::Next(const uint8_t*& packet, int64_t& pos, std::string& error)
{
    const size_t size = m_format.size;
    for (;;) {
        size_t got = 0;
        const uint8_t* p = m_file->Look(size * 3, got, error);
        if (!p)
            return false;
        if (got < size) {
            m_cut = got > 0;
            return false;
        }
        // A packet is one where its sync byte is, and the next packet's or the one before's:
        // told from the bytes around it alone, so that a walk that starts at it finds the same.
        bool packetHere = SyncAt(p, got, 1) && (got < 2 * size || SyncAt(p + size, got - size, 1));
        if (!packetHere && SyncAt(p, got, 1) && m_file->Position() >= static_cast<int64_t>(size)) {
            const int64_t here = m_file->Position();
            m_file->Seek(here - static_cast<int64_t>(size));
            size_t back = 0;
            const uint8_t* b = m_file->Look(size + 1 + m_format.offset, back, error);
            if (!b)
                return false;
            packetHere = SyncAt(b, back, 1);
            m_file->Seek(here);
            p = m_file->Look(size * 3, got, error);
            if (!p)
                return false;
        }
        if (!packetHere) {
            // Lost: the next place from which three packets in a row (fewer at the end) begin.
            size_t skip = 1;
            for (; skip + size <= got; ++skip)
                if (SyncAt(p + skip, got - skip, 3))
                    break;
            m_file->Advance(skip);
            continue;
        }
        pos = m_file->Position();
        packet = p + m_format.offset;
        m_file->Advance(size);
        return true;
    }
}

bool TsWalker::Seek(const es::UnitPlace& unit)
{
    m_packets.Seek(unit.pos);
    m_es = unit.es;
    m_carry = unit.carry;
    return true;
}

bool TsWalker::Next(es::PayloadPiece& piece, std::string& error)
{
    const uint8_t* p = nullptr;
    int64_t pos = 0;
    while (m_packets.Next(p, pos, error)) {
        const PacketHeader h = ReadPacketHeader(p);
        if (h.pid != m_pid || h.error || h.payloadSize == 0)
            continue;
        std::span<const uint8_t> payload(p + h.payloadAt, h.payloadSize);
        piece = {};
        piece.unit = {pos, m_es, static_cast<uint16_t>(h.unitStart ? 0 : m_carry)};
        if (h.unitStart) {
            m_carry = 0;
            const std::optional<es::PesHeader> pes = es::ReadPesHeader(payload, false);
            if (pes && pes->headerSize <= payload.size()) {
                piece.pesStart = true;
                piece.pts = pes->pts;
                piece.dts = pes->dts;
                payload = payload.subspan(pes->headerSize);
            } else if (payload.size() >= 9 && payload[0] == 0 && payload[1] == 0 && payload[2] == 1 &&
                       (payload[6] & 0xC0) == 0x80) {
                // The header goes on in the next packets of the stream.
                m_carry = 9 + size_t{payload[8]} - payload.size();
                continue;
            } else {
                continue;  // a unit start without a PES header: damaged, its payload dropped
            }
        } else if (m_carry > 0) {
            const size_t skip = std::min(m_carry, payload.size());
            m_carry -= skip;
            payload = payload.subspan(skip);
        }
        if (payload.empty())
            continue;
        piece.es = m_es;
        piece.data = payload;
        m_es += static_cast<int64_t>(payload.size());
        return true;
    }
    return false;
}

}  // namespace media::ts
