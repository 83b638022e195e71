#include "media/colour/tone_curve.h"

#include "media/colour/hdr_signal.h"

#include <algorithm>

namespace media::colour::hdr {

ToneCurve::ToneCurve(double peak) : m_peak(peak), m_peakSignal(PqInverseEotf(peak))
{
    m_kneeE = PqInverseEotf(kKnee) / m_peakSignal;
    m_whiteE = PqInverseEotf(kReferenceWhite) / m_peakSignal;
    m_n = m_whiteE < 1.0 ? (1.0 - m_kneeE) / (m_whiteE - m_kneeE) : 1.0;
}

double ToneCurve::Map(double nits) const
{
    if (nits <= kKnee || m_peak <= kReferenceWhite)
        return std::min(nits, kReferenceWhite);
    if (nits >= m_peak)
        return kReferenceWhite;
    const double e = PqInverseEotf(nits) / m_peakSignal;
    const double t = (e - m_kneeE) / (1.0 - m_kneeE);
    const double mapped = m_kneeE + (m_whiteE - m_kneeE) * m_n * t / (1.0 + (m_n - 1.0) * t);
    return std::min(PqEotf(mapped * m_peakSignal), kReferenceWhite);
}

}  // namespace media::colour::hdr
