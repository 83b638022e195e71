// H.264 in Annex B form (ITU-T H.264 7.4.1.2.3): an access unit opens at an access unit
// delimiter, or at an SPS, PPS, SEI or NAL unit of types 14 to 18 after the previous picture's
// slices, or else at the first slice of a new picture (first_mb_in_slice 0). A field whose
// partner of the other parity, with the same frame_num, came just before completes that frame.
#include "media/es/h264_headers.h"
#include "media/es/nal_bits.h"
#include "media/es/picture_finders.h"

#include <vector>

namespace media::es {

namespace {

enum : uint8_t { kSlice = 1, kIdr = 5, kSei = 6, kSps = 7, kPps = 8, kDelimiter = 9 };

// Whether an SEI NAL unit (its bytes after the header byte, escaped) holds a recovery point.
bool HasRecoveryPoint(std::span<const uint8_t> sei)
{
    std::vector<uint8_t> b;
    Unescape(sei, 64, b);
    size_t at = 0;
    while (at < b.size() && b[at] != 0x80) {
        uint32_t type = 0, size = 0;
        while (at < b.size() && b[at] == 0xFF)
            type += b[at++];
        if (at >= b.size())
            break;
        type += b[at++];
        while (at < b.size() && b[at] == 0xFF)
            size += b[at++];
        if (at >= b.size())
            break;
        size += b[at++];
        if (type == 6)
            return true;
        at += size;
    }
    return false;
}

class H264Pictures final : public PictureFinder {
    size_t Wants(uint8_t code) const override
    {
        switch (code & 0x1F) {
        case kSlice:
        case kIdr: return 1 + 32;
        case kSei: return 1 + 64;
        case kSps: return 1 + 1024;
        case kPps: return 1 + 256;
        default: return 1;
        }
    }

    void Take(int64_t at, const UnitPlace& unit, std::span<const uint8_t> b) override
    {
        const int type = b[0] & 0x1F;
        if (b[0] & 0x80)
            return;  // forbidden_zero_bit set: not a NAL unit
        if (type == kSlice || type == kIdr) {
            Slice(at, unit, b);
            return;
        }
        const bool opens = type == kDelimiter || type == kSei || type == kSps || type == kPps ||
                           (type >= 14 && type <= 18);
        if (opens && !m_opened && (m_vclSeen || m_pictures.empty())) {
            Begin(at, unit);
            m_opened = true;
            m_vclSeen = false;
            m_recovery = false;
        }
        if (type == kSps) {
            m_headers.TakeSps(b);
            if (!m_haveSps) {
                m_haveSps = true;
                AddExtradata(b);
            }
        } else if (type == kPps) {
            m_headers.TakePps(b);
            if (m_haveSps && !m_havePps) {
                m_havePps = true;
                AddExtradata(b);
            }
        } else if (type == kSei && HasRecoveryPoint(b.subspan(1))) {
            m_recovery = true;
        }
    }

    void Slice(int64_t at, const UnitPlace& unit, std::span<const uint8_t> b)
    {
        const std::optional<H264Slice> slice = m_headers.ReadSlice(b);
        const bool firstSlice = slice && slice->firstMb == 0;
        bool startsPicture = false;
        if (m_pictures.empty() || (m_vclSeen && firstSlice && !m_opened)) {
            Begin(at, unit);
            startsPicture = true;
            m_recovery = false;
        } else if (!m_vclSeen) {
            startsPicture = true;  // the first slice of the picture a delimiter or SEI opened
        }
        if (startsPicture && slice) {
            const bool intra = slice->sliceType % 5 == 2 || slice->sliceType % 5 == 4;
            if (slice->complete && slice->field && m_field.open && m_field.bottom != slice->bottom &&
                m_field.frameNum == slice->frameNum && !(slice->idr && !m_field.idr) && m_pictures.size() >= 2) {
                MergeLast();  // the second field of the frame begun just before
                m_field.open = false;
            } else {
                m_pictures.back().key = slice->idr || (m_recovery && intra);
                m_field = {slice->complete && slice->field, slice->bottom, slice->frameNum, slice->idr};
            }
        }
        m_vclSeen = true;
        m_opened = false;
        m_recovery = false;
    }

    struct FirstField {
        bool open = false;  // a field picture that may yet be paired
        bool bottom = false;
        uint32_t frameNum = 0;
        bool idr = false;
    };

    H264Headers m_headers;
    bool m_vclSeen = false;   // the picture begun last has a slice
    bool m_opened = false;    // a NAL unit opened a picture whose first slice is due
    bool m_recovery = false;  // a recovery point SEI came in the picture opened
    bool m_haveSps = false, m_havePps = false;
    FirstField m_field;
};

}  // namespace

std::unique_ptr<PictureFinder> MakeH264Finder() { return std::make_unique<H264Pictures>(); }

}  // namespace media::es
