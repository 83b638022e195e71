#include "media/es/h264_headers.h"

#include "media/es/nal_bits.h"

#include <algorithm>

namespace media::es {

namespace {

// Enough of a parameter set for the fields read here (scaling lists come before them).
constexpr size_t kSetBytes = 1024;
constexpr size_t kSliceBytes = 32;

bool HighProfile(uint32_t profile)
{
    switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128:
    case 138: case 139: case 134: case 135:
        return true;
    default:
        return false;
    }
}

void SkipScalingList(BitReader& r, int size)
{
    int last = 8, next = 8;
    for (int j = 0; j < size && !r.Failed(); ++j) {
        if (next != 0)
            next = (last + r.Se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

}  // namespace

H264Headers::H264Headers() { std::fill(std::begin(m_ppsSps), std::end(m_ppsSps), -1); }

void H264Headers::TakeSps(std::span<const uint8_t> nal)
{
    Unescape(nal.subspan(std::min<size_t>(1, nal.size())), kSetBytes, m_bytes);
    BitReader r(m_bytes);
    const uint32_t profile = r.Bits(8);
    r.Skip(16);  // constraint flags, level
    const uint32_t id = r.Ue();
    if (r.Failed() || id >= 32)
        return;
    Sps sps;
    if (HighProfile(profile)) {
        const uint32_t chroma = r.Ue();
        if (chroma == 3)
            sps.separateColourPlanes = r.Bit();
        r.Ue();      // bit depth, luma
        r.Ue();      // bit depth, chroma
        r.Skip(1);   // qpprime_y_zero_transform_bypass_flag
        if (r.Bit())
            for (int i = 0; i < (chroma == 3 ? 12 : 8); ++i)
                if (r.Bit())
                    SkipScalingList(r, i < 6 ? 16 : 64);
    }
    const uint32_t log2MaxFrameNumMinus4 = r.Ue();
    const uint32_t pocType = r.Ue();
    if (pocType == 0) {
        r.Ue();
    } else if (pocType == 1) {
        r.Skip(1);
        r.Se();
        r.Se();
        const uint32_t cycle = r.Ue();
        for (uint32_t i = 0; i < cycle && i < 256 && !r.Failed(); ++i)
            r.Se();
    }
    r.Ue();      // max_num_ref_frames
    r.Skip(1);   // gaps_in_frame_num_value_allowed_flag
    r.Ue();      // pic_width_in_mbs_minus1
    r.Ue();      // pic_height_in_map_units_minus1
    sps.frameMbsOnly = r.Bit();
    if (r.Failed() || log2MaxFrameNumMinus4 > 12)
        return;
    sps.log2MaxFrameNum = log2MaxFrameNumMinus4 + 4;
    sps.known = true;
    m_sps[id] = sps;
}

void H264Headers::TakePps(std::span<const uint8_t> nal)
{
    Unescape(nal.subspan(std::min<size_t>(1, nal.size())), kSliceBytes, m_bytes);
    BitReader r(m_bytes);
    const uint32_t pps = r.Ue();
    const uint32_t sps = r.Ue();
    if (!r.Failed() && pps < 256 && sps < 32)
        m_ppsSps[pps] = static_cast<int>(sps);
}

std::optional<H264Slice> H264Headers::ReadSlice(std::span<const uint8_t> nal)
{
    if (nal.empty())
        return std::nullopt;
    H264Slice s;
    s.idr = (nal[0] & 0x1F) == 5;
    s.nalRefIdc = static_cast<uint8_t>((nal[0] >> 5) & 3);
    Unescape(nal.subspan(1), kSliceBytes, m_bytes);
    BitReader r(m_bytes);
    s.firstMb = r.Ue();
    if (r.Failed())
        return std::nullopt;
    s.sliceType = r.Ue();
    const uint32_t pps = r.Ue();
    if (r.Failed() || pps >= 256 || m_ppsSps[pps] < 0 || !m_sps[m_ppsSps[pps]].known)
        return s;
    const Sps& sps = m_sps[m_ppsSps[pps]];
    if (sps.separateColourPlanes)
        r.Skip(2);
    s.frameNum = r.Bits(static_cast<int>(sps.log2MaxFrameNum));
    if (!sps.frameMbsOnly) {
        s.field = r.Bit();
        if (s.field)
            s.bottom = r.Bit();
    }
    s.complete = !r.Failed();
    return s;
}

}  // namespace media::es
