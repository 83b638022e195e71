// The roll-off of HDR display light into the range of an SDR still, in the manner of the EETF
// of ITU-R BT.2390 (section 5.4): in PQ's perceptual domain, normalised to the source's peak
// (E = PQ^-1(L) / PQ^-1(peak)), light below a knee is kept as it is, and light from the knee
// to the peak is compressed into the range from the knee to SDR's peak.
//
// SDR's peak is HDR reference white (203 cd/m², ITU-R BT.2408): what was diffuse or graphics
// white at 203 cd/m² is close to SDR's 100%, and SDR content graded into HDR comes back as it
// was up to the knee. BT.2390's spline, with its knee at 1.5 x maxLum - 0.5, is monotonic only
// with the knee that low (for a peak of 1000 cd/m² it lies at 88 cd/m², and reference white
// comes out at 78% of SDR's light); to keep more of SDR's range as mastered, the knee here is at
// 140 cd/m² (69% of reference white, SDR signal 86%) and above it a rational curve takes its
// place, which starts at the knee with slope 1 (as the spline does), rises monotonically and
// reaches SDR's peak exactly at the source's peak:
//
//   E2 = KS + (W - KS) x n t / (1 + (n - 1) t),  t = (E - KS) / (1 - KS),  n = (1 - KS) / (W - KS)
//
// with KS and W the knee and reference white in the same normalised domain. For a peak of
// 1000 cd/m² reference white comes out at 85% of SDR's light (signal 93%), 400 cd/m² at 95%.
// Light above the peak is SDR's peak; a source whose peak is at or below reference white is
// kept as it is, clipped at reference white.
#pragma once

namespace media::colour::hdr {

inline constexpr double kKnee = 140.0;  // cd/m²

class ToneCurve {
public:
    // For a source whose brightest light is `peak` cd/m².
    explicit ToneCurve(double peak);

    // Display light in cd/m² to display light of an SDR display whose peak is reference white.
    double Map(double nits) const;

    double Peak() const { return m_peak; }

private:
    double m_peak;
    double m_peakSignal;  // PQ^-1(peak)
    double m_kneeE, m_whiteE, m_n;
};

}  // namespace media::colour::hdr
