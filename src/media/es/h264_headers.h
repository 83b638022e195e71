// The few fields of H.264's parameter sets and slice headers (ITU-T H.264 7.3) that tell where
// one coded frame ends and the next begins: whether a slice begins a picture, and whether that
// picture is a field (a pair of fields is one frame). Parameter sets are kept by id as they
// come, as a decoder keeps them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace media::es {

struct H264Slice {
    uint32_t firstMb = 0;
    uint32_t sliceType = 0;  // 0..9; % 5 == 2 or 4: I or SI
    uint32_t frameNum = 0;
    bool field = false;      // field_pic_flag
    bool bottom = false;     // bottom_field_flag
    bool idr = false;
    uint8_t nalRefIdc = 0;
    bool complete = false;   // the fields past first_mb_in_slice were read (their sets known)
};

class H264Headers {
public:
    // Takes a sequence or picture parameter set (its bytes after the start code, the NAL
    // header byte first, escaped).
    void TakeSps(std::span<const uint8_t> nal);
    void TakePps(std::span<const uint8_t> nal);
    // Reads a coded slice's header (bytes as above). Nothing when not even first_mb_in_slice
    // can be read.
    std::optional<H264Slice> ReadSlice(std::span<const uint8_t> nal);

private:
    struct Sps {
        bool known = false;
        bool separateColourPlanes = false;
        uint32_t log2MaxFrameNum = 4;
        bool frameMbsOnly = true;
    };
    Sps m_sps[32];
    int m_ppsSps[256];  // the SPS id of each PPS id; -1 unknown
    std::vector<uint8_t> m_bytes;

public:
    H264Headers();
};

}  // namespace media::es
