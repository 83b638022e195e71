#include "media/kept_hdr.h"

namespace media {

namespace {

const char* PrimariesName(int primaries)
{
    switch (primaries) {
    case kPrimariesBt709: return "BT.709";
    case kPrimariesDciP3: return "DCI-P3";
    case kPrimariesDisplayP3: return "P3-D65";
    default: return "BT.2020";
    }
}

}  // namespace

bool IsHdrTransfer(int transfer) { return transfer == kTransferPq || transfer == kTransferHlg; }

std::optional<KeptHdr> KeptHdrOf(const PictureOptions& options, const ColourFacts& colour)
{
    if (options.hdr != HdrMode::Keep || !IsHdrTransfer(colour.transfer))
        return std::nullopt;
    KeptHdr kept;
    kept.transfer = colour.transfer;
    switch (colour.primaries) {
    case kPrimariesBt709:
    case kPrimariesBt2020:
    case kPrimariesDciP3:
    case kPrimariesDisplayP3:
        kept.primaries = colour.primaries;
        break;
    default:
        kept.primaries = kPrimariesBt2020;
        kept.primariesAssumed = true;
    }
    return kept;
}

std::string KeptHdrNote(const KeptHdr& kept)
{
    std::string primaries = std::string(PrimariesName(kept.primaries)) + " primaries";
    if (kept.primariesAssumed)
        primaries += " (BT.2100's: the stream states none of its own that a still can carry)";
    return "HDR kept: 16 bits, " + primaries + ", " + (kept.transfer == kTransferHlg ? "HLG" : "PQ") +
           " transfer (BT.2100), described in each still";
}

}  // namespace media
