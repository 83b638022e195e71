// MPEG-1 and MPEG-2 video (ISO/IEC 11172-2, 13818-2): a picture opens at a sequence header or
// GOP header that comes after the previous picture's data, or else at its picture header; a
// field picture whose partner (of the other parity) came just before it completes that frame.
#include "media/es/nal_bits.h"
#include "media/es/picture_finders.h"

namespace media::es {

namespace {

constexpr uint8_t kPicture = 0x00;
constexpr uint8_t kSequenceHeader = 0xB3;
constexpr uint8_t kExtension = 0xB5;
constexpr uint8_t kGop = 0xB8;

// The bytes of a sequence header after its code byte: 8, and 64 for each quantiser matrix it
// loads; 0 when `b` is too short to say.
size_t SequenceHeaderBytes(std::span<const uint8_t> b)
{
    BitReader r(b);
    r.Skip(8 + 63);  // the code byte, then up to load_intra_quantiser_matrix
    size_t bits = 64;
    if (r.Bit()) {
        r.Skip(512);
        bits += 512;
    }
    bits += 1;
    if (r.Bit())
        bits += 512;
    return r.Failed() ? 0 : (bits + 7) / 8;
}

class Mpeg12Pictures final : public PictureFinder {
    size_t Wants(uint8_t code) const override
    {
        switch (code) {
        case kSequenceHeader: return 1 + 140;
        case kExtension: return 1 + 6;
        case kGop: return 1 + 4;
        case kPicture: return 1 + 2;
        default: return 1;
        }
    }

    void Take(int64_t at, const UnitPlace& unit, std::span<const uint8_t> b) override
    {
        switch (b[0]) {
        case kSequenceHeader:
        case kGop:
            OpenBy(at, unit);
            m_headersBefore = true;
            if (b[0] == kGop && b.size() >= 5)
                m_gopTimeCode = static_cast<int32_t>((uint32_t{b[1]} << 17 | uint32_t{b[2]} << 9 |
                                                      uint32_t{b[3]} << 1 | uint32_t{b[4]} >> 7) & 0x1FFFFFF);
            if (b[0] == kSequenceHeader && Extradata().empty()) {
                if (const size_t n = SequenceHeaderBytes(b); n > 0 && n < b.size()) {
                    AddExtradata(b.first(n + 1));
                    m_wantSequenceExtension = true;
                }
            }
            break;
        case kExtension:
            if (b.size() >= 2 && b[1] >> 4 == 1 && m_wantSequenceExtension && b.size() >= 7) {
                AddExtradata(b.first(7));
                m_wantSequenceExtension = false;
            } else if (b.size() >= 4 && b[1] >> 4 == 8 && m_inPicture) {
                FieldOrFrame(b[3] & 3);
            }
            break;
        case kPicture: {
            if (!m_opened && (m_inPicture || m_pictures.empty()))
                Begin(at, unit);
            m_opened = false;
            m_inPicture = true;
            m_wantSequenceExtension = false;
            const int type = b.size() >= 3 ? (b[2] >> 3) & 7 : 0;
            FoundPicture& p = m_pictures.back();
            p.key = type == 1 && m_headersBefore;
            p.gopTimeCode = m_gopTimeCode;
            m_headersBefore = false;
            m_gopTimeCode = -1;
            m_newPicture = true;
            break;
        }
        default:
            break;
        }
    }

    // A sequence or GOP header after a picture's data opens the next picture.
    void OpenBy(int64_t at, const UnitPlace& unit)
    {
        if (m_opened || (!m_inPicture && !m_pictures.empty()))
            return;
        Begin(at, unit);
        m_opened = true;
    }

    // The picture begun last is a frame (structure 3) or a field (1 top, 2 bottom).
    void FieldOrFrame(int structure)
    {
        if (!m_newPicture)
            return;
        m_newPicture = false;
        if (structure == 3) {
            m_firstField = 0;
            return;
        }
        if (m_firstField != 0 && m_firstField != structure) {
            MergeLast();
            m_firstField = 0;
        } else {
            m_firstField = structure;
        }
    }

    bool m_inPicture = false;      // a picture header came, and no header opened the next one
    bool m_opened = false;         // a sequence or GOP header opened a picture, whose header is due
    bool m_headersBefore = false;  // ... and so it may be a keyframe
    bool m_newPicture = false;     // its picture coding extension is due
    bool m_wantSequenceExtension = false;
    int m_firstField = 0;          // the structure of a field picture awaiting its partner
    int32_t m_gopTimeCode = -1;
};

}  // namespace

std::unique_ptr<PictureFinder> MakeMpeg12Finder() { return std::make_unique<Mpeg12Pictures>(); }

}  // namespace media::es
