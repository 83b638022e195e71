// High dynamic range kept in a still (HdrMode::Keep): which streams are HDR (PQ or HLG
// transfer), and the primaries and transfer such a still is described with. Plain C++.
#pragma once

#include "media/picture_options.h"
#include "media/video_facts.h"

#include <optional>
#include <string>

namespace media {

// Transfers and primaries by FFmpeg's numbers, which are ITU-T H.273's code points.
inline constexpr int kTransferPq = 16;   // SMPTE ST 2084 (BT.2100 PQ)
inline constexpr int kTransferHlg = 18;  // ARIB STD-B67 (BT.2100 HLG)
inline constexpr int kPrimariesBt709 = 1;
inline constexpr int kPrimariesBt2020 = 9;
inline constexpr int kPrimariesDciP3 = 11;    // SMPTE RP 431-2, the DCI white
inline constexpr int kPrimariesDisplayP3 = 12;  // SMPTE EG 432-1, P3 with the D65 white

// True for the transfers of high dynamic range: PQ and HLG.
bool IsHdrTransfer(int transfer);

// What a kept HDR still is described with.
struct KeptHdr {
    int primaries = kPrimariesBt2020;  // one of the four above
    int transfer = kTransferPq;        // kTransferPq or kTransferHlg
    // The stream states primaries that a still cannot be described with (none, or others than
    // the four above): BT.2100's BT.2020 are taken.
    bool primariesAssumed = false;

    bool operator==(const KeptHdr&) const = default;
};

// What `options` keep of a stream described by `colour`: nothing unless they keep HDR and the
// stream's transfer is PQ or HLG.
std::optional<KeptHdr> KeptHdrOf(const PictureOptions& options, const ColourFacts& colour);

// For the user: "HDR kept: 16 bits, BT.2020 primaries, PQ transfer (BT.2100), described in each
// still".
std::string KeptHdrNote(const KeptHdr& kept);

}  // namespace media
