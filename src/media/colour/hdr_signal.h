// The signals of high dynamic range video (ITU-R BT.2100) and of SDR stills (BT.709 primaries,
// the BT.1886 display), as formulas in double precision: what the tone mapping's tables are
// built from.
//
// PQ (SMPTE ST 2084, BT.2100 Table 4): the EOTF from a non-linear value E' in [0, 1] to display
// light in cd/m², and its inverse. HLG (ARIB STD-B67, BT.2100 Table 5): the inverse OETF from E'
// to scene light E in [0, 1], and the OOTF's gain: display light F_D = gain(Y_s) x E with
// Y_s = 0.2627 R + 0.6780 G + 0.0593 B of the scene light, gain(Y_s) = L_W x Y_s^(gamma - 1),
// for a display of L_W = 1000 cd/m² and black at 0 (gamma = 1.2, alpha = L_W).
//
// Primaries: the matrix from linear RGB of one set of primaries to another, each through CIE
// XYZ with its own white (D65 for all taken here: BT.709, BT.2020, Display P3; DCI-P3's own white
// is adapted to D65 by taking its RGB as D65-white RGB, as players do).
#pragma once

#include <array>

namespace media::colour::hdr {

// HDR reference white, the level of diffuse white and of graphics white in HDR production
// (ITU-R BT.2408): 203 cd/m², PQ 58%, HLG 75%.
inline constexpr double kReferenceWhite = 203.0;
// The display HLG's OOTF is taken for, and HLG's peak.
inline constexpr double kHlgDisplayPeak = 1000.0;
inline constexpr double kHlgGamma = 1.2;
// The BT.2020 luminance coefficients, which HLG's OOTF weighs scene light by.
inline constexpr double kHlgYr = 0.2627, kHlgYg = 0.6780, kHlgYb = 0.0593;

double PqEotf(double signal);        // E' -> cd/m², 0..10000
double PqInverseEotf(double nits);   // cd/m² -> E'
double HlgInverseOetf(double signal);  // E' -> scene light, 0..1 (E' up to 1)
double HlgOotfGain(double sceneLuminance);  // Y_s -> L_W x Y_s^(gamma - 1)

using Matrix3 = std::array<std::array<double, 3>, 3>;

// FFmpeg's numbering of primaries (AVColorPrimaries) that conversion to BT.709 takes: BT.709 (1),
// BT.2020 (9), DCI-P3 (11), Display P3 (12). False for any other.
bool KnownPrimaries(int primaries);
// Linear RGB of `primaries` (one KnownPrimaries takes) to linear BT.709 RGB.
Matrix3 ToBt709(int primaries);

}  // namespace media::colour::hdr
