// The ICC profile that describes a kept HDR still (still_colour.h) to viewers that know ICC
// profiles and nothing of PQ or HLG: an RGB display profile (matrix and tone curves, ICC
// version 2.4, made with Little CMS) of the still's primaries and its transfer's tone curve,
// normalised so that HDR reference white (203 cd/m², ITU-R BT.2408) is the profile's white.
// What lies above reference white clips there: an ICC profile's values end at its white.
// Plain C++.
#pragma once

#include "stills/still_colour.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stills {

// HDR reference white, in cd/m² (ITU-R BT.2408): the level an SDR viewer shows as white.
inline constexpr double kHdrReferenceWhite = 203.0;
// The display HLG is referred to by the profile's tone curve (BT.2100's nominal peak).
inline constexpr double kHlgDisplayPeak = 1000.0;
// Entries of each tone curve, evenly spaced over the coded values 0 to 1.
inline constexpr int kIccCurveEntries = 4096;

// The profile of `colour`, the same bytes each time (in every process: its date is fixed);
// empty when `colour` is not described. Made once a colour, then kept. Thread-safe.
const std::vector<uint8_t>& IccProfileOf(const StillColour& colour);

// The profile's short name, as PNG's iCCP chunk names it ("BT.2020 PQ"); empty when `colour`
// is not described.
std::string IccProfileName(const StillColour& colour);

// The relative display light, 0 to 1 (1: reference white and above), of coded value `v`
// (0 to 1) of `transfer`: PQ's EOTF, or HLG's inverse OETF and its OOTF for a 1000 cd/m²
// display, over 203 cd/m², clipped at 1. The profile's tone curve samples it.
double RelativeLight(int transfer, double v);

}  // namespace stills
