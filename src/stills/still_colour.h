// How a still's samples are to be read, where that is more than the stills have always said
// (nothing: values of SDR video, which viewers take as sRGB): a high dynamic range stream's
// primaries and transfer, kept in a 16-bit still. Plain C++.
#pragma once

namespace stills {

// ITU-T H.273 code points (FFmpeg's numbers are the same).
inline constexpr int kH273Bt709 = 1;       // colour primaries: BT.709
inline constexpr int kH273Bt2020 = 9;      // colour primaries: BT.2020 (BT.2100)
inline constexpr int kH273DciP3 = 11;      // colour primaries: SMPTE RP 431-2 (the DCI white)
inline constexpr int kH273DisplayP3 = 12;  // colour primaries: SMPTE EG 432-1 (P3, D65 white)
inline constexpr int kH273Pq = 16;         // transfer: SMPTE ST 2084 (BT.2100 PQ)
inline constexpr int kH273Hlg = 18;        // transfer: ARIB STD-B67 (BT.2100 HLG)

struct StillColour {
    int primaries = 0;  // one of the four primaries above; 0: not described
    int transfer = 0;   // kH273Pq or kH273Hlg; 0: not described

    // A still described: PQ or HLG, with primaries a still can carry. Any other still is
    // written as stills always were, with nothing said of its colour.
    bool Described() const
    {
        return (transfer == kH273Pq || transfer == kH273Hlg) &&
               (primaries == kH273Bt709 || primaries == kH273Bt2020 || primaries == kH273DciP3 ||
                primaries == kH273DisplayP3);
    }
    bool operator==(const StillColour&) const = default;
};

}  // namespace stills
