#include "media/colour/hdr_signal.h"

#include <algorithm>
#include <cmath>

namespace media::colour::hdr {

namespace {

// SMPTE ST 2084's constants.
constexpr double kM1 = 2610.0 / 16384.0;
constexpr double kM2 = 2523.0 / 4096.0 * 128.0;
constexpr double kC1 = 3424.0 / 4096.0;
constexpr double kC2 = 2413.0 / 4096.0 * 32.0;
constexpr double kC3 = 2392.0 / 4096.0 * 32.0;

// ARIB STD-B67's constants.
constexpr double kA = 0.17883277;
constexpr double kB = 1.0 - 4.0 * kA;
const double kC = 0.5 - kA * std::log(4.0 * kA);

struct Chromaticities {
    double rx, ry, gx, gy, bx, by;
};

constexpr double kD65x = 0.3127, kD65y = 0.3290;

Matrix3 Inverse(const Matrix3& m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix3 inv{};
    inv[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    inv[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    inv[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return inv;
}

// The matrix from linear RGB of these primaries (D65 white) to CIE XYZ.
Matrix3 RgbToXyz(const Chromaticities& c)
{
    const double xs[3] = {c.rx, c.gx, c.bx}, ys[3] = {c.ry, c.gy, c.by};
    Matrix3 p{};
    for (int i = 0; i < 3; ++i) {
        p[0][i] = xs[i] / ys[i];
        p[1][i] = 1.0;
        p[2][i] = (1.0 - xs[i] - ys[i]) / ys[i];
    }
    const double w[3] = {kD65x / kD65y, 1.0, (1.0 - kD65x - kD65y) / kD65y};
    // The scale of each primary that adds up to the white: s = P^-1 w.
    const Matrix3 inv = Inverse(p);
    double s[3];
    for (int i = 0; i < 3; ++i)
        s[i] = inv[i][0] * w[0] + inv[i][1] * w[1] + inv[i][2] * w[2];
    Matrix3 m{};
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            m[r][col] = p[r][col] * s[col];
    return m;
}

Matrix3 Product(const Matrix3& a, const Matrix3& b)
{
    Matrix3 m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    return m;
}

Chromaticities Of(int primaries)
{
    switch (primaries) {
    case 9: return {0.708, 0.292, 0.170, 0.797, 0.131, 0.046};  // BT.2020
    case 11:                                                    // DCI-P3
    case 12: return {0.680, 0.320, 0.265, 0.690, 0.150, 0.060};  // Display P3
    default: return {0.640, 0.330, 0.300, 0.600, 0.150, 0.060};  // BT.709
    }
}

}  // namespace

double PqEotf(double signal)
{
    const double e = std::pow(std::clamp(signal, 0.0, 1.0), 1.0 / kM2);
    return 10000.0 * std::pow(std::max(e - kC1, 0.0) / (kC2 - kC3 * e), 1.0 / kM1);
}

double PqInverseEotf(double nits)
{
    const double y = std::pow(std::clamp(nits / 10000.0, 0.0, 1.0), kM1);
    return std::pow((kC1 + kC2 * y) / (1.0 + kC3 * y), kM2);
}

double HlgInverseOetf(double signal)
{
    const double e = std::clamp(signal, 0.0, 1.0);
    return e <= 0.5 ? e * e / 3.0 : (std::exp((e - kC) / kA) + kB) / 12.0;
}

double HlgOotfGain(double sceneLuminance)
{
    return kHlgDisplayPeak * std::pow(std::max(sceneLuminance, 0.0), kHlgGamma - 1.0);
}

bool KnownPrimaries(int primaries)
{
    return primaries == 1 || primaries == 9 || primaries == 11 || primaries == 12;
}

Matrix3 ToBt709(int primaries)
{
    return Product(Inverse(RgbToXyz(Of(1))), RgbToXyz(Of(primaries)));
}

}  // namespace media::colour::hdr
