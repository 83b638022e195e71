#include "media/ps/ps_packs.h"

#include <cstring>

namespace media::ps {

namespace {

constexpr uint8_t kPackHeader = 0xBA;
constexpr uint8_t kEndCode = 0xB9;

}  // namespace

PsUnit ReadUnit(const uint8_t* b, size_t got)
{
    PsUnit u;
    if (got < 4 || b[0] != 0 || b[1] != 0 || b[2] != 1)
        return u;
    u.id = b[3];
    if (u.id == kPackHeader) {
        u.kind = PsUnit::Kind::Pack;
        if (got >= 14 && (b[4] & 0xC0) == 0x40)
            u.size = 14 + size_t{b[13] & 7u};  // MPEG-2, with its stuffing
        else if (got >= 12 && (b[4] & 0xF0) == 0x20)
            u.size = 12;  // MPEG-1
        else
            u.kind = got >= 14 ? PsUnit::Kind::NotAUnit : PsUnit::Kind::Pack;
        return u;
    }
    if (u.id == kEndCode) {
        u.kind = PsUnit::Kind::End;
        u.size = 4;
        return u;
    }
    if (u.id < 0xBB)
        return u;  // a start code of an elementary stream, not of the system layer
    u.kind = PsUnit::Kind::Pes;  // the system header (BB) and the PSM too: a length, then bytes
    if (got >= 6)
        u.size = 6 + (size_t{b[4]} << 8 | b[5]);
    return u;
}

bool UnitReader::Next(PsUnit& unit, const uint8_t*& bytes, size_t& size, int64_t& pos, std::string& error)
{
    for (;;) {
        size_t got = 0;
        const uint8_t* b = m_file->Look(16, got, error);
        if (!b)
            return false;
        if (got < 4) {
            m_cut = got > 0;
            return false;
        }
        unit = ReadUnit(b, got);
        if (unit.kind == PsUnit::Kind::NotAUnit || unit.size == 0) {
            // Lost: the next start code of the system layer.
            b = m_file->Look(es::FileReader::kMaxLook, got, error);
            if (!b)
                return false;
            size_t skip = 1;
            for (;;) {
                const void* hit = skip + 4 <= got ? std::memchr(b + skip, 0, got - skip - 3) : nullptr;
                if (!hit) {
                    skip = got > 4 ? got - 3 : got;  // the last bytes may begin a start code
                    break;
                }
                skip = static_cast<size_t>(static_cast<const uint8_t*>(hit) - b);
                if (ReadUnit(b + skip, got - skip).kind != PsUnit::Kind::NotAUnit)
                    break;
                ++skip;
            }
            m_file->Advance(skip);
            continue;
        }
        b = m_file->Look(unit.size, got, error);
        if (!b)
            return false;
        pos = m_file->Position();
        bytes = b;
        size = got;
        m_cut = got < unit.size;
        m_file->Advance(got);
        return true;
    }
}

bool PsWalker::Seek(const es::UnitPlace& unit)
{
    m_units.Seek(unit.pos);
    m_es = unit.es;
    return true;
}

bool PsWalker::Next(es::PayloadPiece& piece, std::string& error)
{
    PsUnit unit;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    int64_t pos = 0;
    while (m_units.Next(unit, bytes, size, pos, error)) {
        if (unit.kind != PsUnit::Kind::Pes || unit.id != m_id)
            continue;
        const std::optional<es::PesHeader> pes = es::ReadPesHeader({bytes, size}, true);
        if (!pes || pes->headerSize >= size)
            continue;
        piece = {};
        piece.unit = {pos, m_es, 0};
        piece.es = m_es;
        piece.pesStart = true;
        piece.pts = pes->pts;
        piece.dts = pes->dts;
        piece.data = {bytes + pes->headerSize, size - pes->headerSize};
        m_es += static_cast<int64_t>(piece.data.size());
        return true;
    }
    return false;
}

}  // namespace media::ps
