// HEVC in Annex B form (ITU-T H.265 7.4.2.4.4): an access unit opens at an access unit
// delimiter, a parameter set, a prefix SEI or a NAL unit of types 41 to 44 or 48 to 55 after the
// previous picture's slices, or else at a slice segment that is the first of its picture. A
// picture that is an IRAP (BLA, IDR, CRA) is a keyframe. Fields coded as pictures stay
// pictures: the decoder puts out each.
#include "media/es/picture_finders.h"

namespace media::es {

namespace {

class HevcPictures final : public PictureFinder {
    size_t Wants(uint8_t code) const override
    {
        const int type = (code >> 1) & 0x3F;
        if (type < 32)
            return 3;  // the NAL header and first_slice_segment_in_pic_flag
        if (type >= 32 && type <= 34)
            return 1024;
        return 1;
    }

    void Take(int64_t at, const UnitPlace& unit, std::span<const uint8_t> b) override
    {
        if (b[0] & 0x80)
            return;
        const int type = (b[0] >> 1) & 0x3F;
        if (type < 32) {
            if (b.size() < 3)
                return;
            const bool first = b[2] & 0x80;
            if (m_pictures.empty() || (first && m_vclSeen && !m_opened))
                Begin(at, unit);
            if (first)
                m_pictures.back().key = type >= 16 && type <= 21;
            m_vclSeen = true;
            m_opened = false;
            return;
        }
        const bool opens = (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44) ||
                           (type >= 48 && type <= 55);
        if (opens && !m_opened && (m_vclSeen || m_pictures.empty())) {
            Begin(at, unit);
            m_opened = true;
            m_vclSeen = false;
        }
        if (type >= 32 && type <= 34 && (m_sets & (1 << (type - 32))) == 0) {
            m_sets |= 1 << (type - 32);
            AddExtradata(b);
        }
    }

    bool m_vclSeen = false;
    bool m_opened = false;
    int m_sets = 0;  // the parameter sets taken into the extradata: VPS 1, SPS 2, PPS 4
};

}  // namespace

std::unique_ptr<PictureFinder> MakeHevcFinder() { return std::make_unique<HevcPictures>(); }

}  // namespace media::es
