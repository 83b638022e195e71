#include "media/colour/hdr_to_sdr.h"

#include "media/colour/tone_curve.h"

#include <algorithm>
#include <cmath>

namespace media::colour {

namespace {

constexpr int kLightSteps = 16384;
// The smallest light tabled (2^-42 of reference white): below it, BT.1886's inverse gives less
// than half a 16-bit level, and so does the HLG light its OOTF gives.
constexpr int kMinExp = -42;

}  // namespace

HdrToSdr::HdrToSdr(const HdrToSdrSetup& setup, HdrRow8Kernel vector)
    : m_setup(setup),
      m_gain(
          kMinExp, 0, [](double ys) { return hdr::HlgOotfGain(ys) / hdr::kReferenceWhite; }, 0.0f,
          static_cast<float>(hdr::HlgOotfGain(1.0) / hdr::kReferenceWhite)),
      // Read only above the knee, at 69% of reference white.
      m_factor(
          -1, 8,
          [curve = hdr::ToneCurve(setup.signal == HdrSignal::Hlg ? hdr::kHlgDisplayPeak : setup.peak)](double m) {
              const double nits = m * hdr::kReferenceWhite;
              return curve.Map(nits) / nits;
          },
          1.0f, static_cast<float>(1.0 / 256.0)),
      m_encode(
          kMinExp, 0, [](double l) { return std::pow(l, 1.0 / 2.4); }, 0.0f, 1.0f),
      // Below 2^-24 of reference white, less than a quarter of an 8-bit level.
      m_levels(-24, [](double l) { return std::pow(l, 1.0 / 2.4); }),
      m_knee(hdr::kKnee / hdr::kReferenceWhite)
{
    m_light.resize(kLightSteps + 1);
    for (int i = 0; i <= kLightSteps; ++i) {
        const double signal = static_cast<double>(i) / kLightSteps;
        m_light[static_cast<size_t>(i)] =
            static_cast<float>(setup.signal == HdrSignal::Pq ? hdr::PqEotf(signal) / hdr::kReferenceWhite
                                                              : hdr::HlgInverseOetf(signal));
    }
    const hdr::Matrix3 m = hdr::ToBt709(hdr::KnownPrimaries(setup.primaries) ? setup.primaries : 9);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m_matrix[r][c] = m[static_cast<size_t>(r)][static_cast<size_t>(c)];
    m_vector = vector;
}

HdrRowTables HdrToSdr::Tables() const
{
    HdrRowTables t;
    t.light = m_light.data();
    t.lightSteps = kLightSteps;
    t.hlg = m_setup.signal == HdrSignal::Hlg;
    t.gain = m_gain.Values();
    t.factor = m_factor.Values();
    t.levels = m_levels.Levels();
    t.knee = m_knee;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t.matrix[r][c] = m_matrix[r][c];
    t.hlgLuma[0] = hdr::kHlgYr, t.hlgLuma[1] = hdr::kHlgYg, t.hlgLuma[2] = hdr::kHlgYb;
    return t;
}

float HdrToSdr::Light(float signal) const
{
    const float x = std::clamp(signal, 0.0f, 1.0f) * kLightSteps;
    const int i = std::min(static_cast<int>(x), kLightSteps - 1);
    const float frac = x - static_cast<float>(i);
    const float* t = m_light.data() + i;
    return t[0] + frac * (t[1] - t[0]);
}

template <typename Sample, int kMax>
void HdrToSdr::Map(const float* r, const float* g, const float* b, size_t n, Sample* out, bool bgr) const
{
    const bool hlg = m_setup.signal == HdrSignal::Hlg;
    const auto& k = m_matrix;
    const size_t first = bgr ? 2 : 0, last = bgr ? 0 : 2;
    for (size_t i = 0; i < n; ++i) {
        float lr = Light(r[i]), lg = Light(g[i]), lb = Light(b[i]);
        if (hlg) {
            const float gain = m_gain(static_cast<float>(hdr::kHlgYr * lr + hdr::kHlgYg * lg + hdr::kHlgYb * lb));
            lr *= gain, lg *= gain, lb *= gain;
        }
        // In double from here: a component of a colour on BT.709's boundary is a difference of
        // large terms, and BT.1886's inverse is steep near black.
        double c[3] = {k[0][0] * lr + k[0][1] * lg + k[0][2] * lb, k[1][0] * lr + k[1][1] * lg + k[1][2] * lb,
                       k[2][0] * lr + k[2][1] * lg + k[2][2] * lb};
        const double top = std::max({c[0], c[1], c[2]});
        if (top > m_knee) {
            const double f = m_factor(static_cast<float>(top));
            c[0] *= f, c[1] *= f, c[2] *= f;
        }
        const double low = std::min({c[0], c[1], c[2]});
        if (low < 0.0) {
            // Towards the grey of luminance y, just far enough for the lowest to reach 0: the
            // scaling above keeps every component at or below SDR's peak, and so does this.
            const double y = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
            const double s = y <= 0.0 ? 0.0 : y / (y - low);
            for (double& v : c)
                v = v == low ? 0.0 : std::max(y + s * (v - y), 0.0);
        }
        Sample* p = out + 3 * i;
        if constexpr (kMax == 255) {
            p[first] = m_levels(static_cast<float>(c[0]));
            p[1] = m_levels(static_cast<float>(c[1]));
            p[last] = m_levels(static_cast<float>(c[2]));
        } else {
            p[first] = static_cast<Sample>(m_encode(static_cast<float>(c[0])) * kMax + 0.5f);
            p[1] = static_cast<Sample>(m_encode(static_cast<float>(c[1])) * kMax + 0.5f);
            p[last] = static_cast<Sample>(m_encode(static_cast<float>(c[2])) * kMax + 0.5f);
        }
    }
}

void HdrToSdr::Row(const float* r, const float* g, const float* b, size_t n, uint8_t* out, bool bgr) const
{
    const size_t done = m_vector ? m_vector(Tables(), r, g, b, n, out, bgr) : 0;
    Map<uint8_t, 255>(r + done, g + done, b + done, n - done, out + 3 * done, bgr);
}

void HdrToSdr::Row(const float* r, const float* g, const float* b, size_t n, uint16_t* out) const
{
    Map<uint16_t, 65535>(r, g, b, n, out, false);
}

}  // namespace media::colour
