// MPEG-4 Part 2 video (ISO/IEC 14496-2): a picture opens at the headers before a VOP (visual
// object sequence, visual object, video object layer, group of VOPs) after the previous VOP,
// or else at its VOP start code; an I-VOP is a keyframe.
#include "media/es/picture_finders.h"

namespace media::es {

namespace {

constexpr uint8_t kVop = 0xB6;

bool IsHeader(uint8_t code) { return code <= 0x2F || code == 0xB0 || code == 0xB3 || code == 0xB5; }

class Mpeg4Pictures final : public PictureFinder {
    size_t Wants(uint8_t code) const override
    {
        if (code == kVop)
            return 2;
        return IsHeader(code) && !m_headersTaken ? 256 : 1;
    }

    void Take(int64_t at, const UnitPlace& unit, std::span<const uint8_t> b) override
    {
        if (b[0] == kVop) {
            if (!m_opened && (m_inVop || m_pictures.empty()))
                Begin(at, unit);
            m_opened = false;
            m_inVop = true;
            m_headersTaken = m_headersTaken || !Extradata().empty();
            if (b.size() >= 2)
                m_pictures.back().key = (b[1] >> 6) == 0;
            return;
        }
        if (!IsHeader(b[0]))
            return;
        if (!m_opened && (m_inVop || m_pictures.empty())) {
            Begin(at, unit);
            m_opened = true;
        }
        if (!m_headersTaken)
            AddExtradata(b);
    }

    bool m_inVop = false;
    bool m_opened = false;
    bool m_headersTaken = false;  // the headers before the first VOP are in the extradata
};

}  // namespace

std::unique_ptr<PictureFinder> MakeMpeg4Finder() { return std::make_unique<Mpeg4Pictures>(); }

}  // namespace media::es
