// The HDR to SDR mapping written apart from the program's own, in double precision and
// without tables, for the tests and bench/hdr_grid to hold its output against: the BT.2020
// matrix (10-bit limited range), PQ's EOTF or HLG's inverse OETF and OOTF for a 1000 cd/m²
// display, BT.2020 to BT.709, the roll-off above 140 cd/m² on the largest component, the
// desaturation of colours outside BT.709 towards the grey of their luminance, BT.1886's inverse.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace hdrref {

using Mat = std::array<std::array<double, 3>, 3>;

inline double PqToNits(double e)
{
    const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    const double p = std::pow(e, 1 / m2);
    return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

inline double NitsToPq(double l)
{
    const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    const double y = std::pow(l / 10000, m1);
    return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

inline double HlgToScene(double e)
{
    const double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    return e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
}

inline Mat Invert(const Mat& m)
{
    Mat r{};
    const double d = m[0][0] * (m[1][1] * m[2][2] - m[2][1] * m[1][2]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, e = (i + 2) % 3;
            r[i][j] = (m[a][c] * m[b][e] - m[a][e] * m[b][c]) / d;
        }
    return r;
}

// RGB to XYZ for primaries (x, y of R, G, B) and D65.
inline Mat Npm(const double p[6])
{
    Mat m{};
    for (int i = 0; i < 3; ++i) {
        const double x = p[2 * i], y = p[2 * i + 1];
        m[0][i] = x / y, m[1][i] = 1, m[2][i] = (1 - x - y) / y;
    }
    const Mat inv = Invert(m);
    const double w[3] = {0.3127 / 0.3290, 1, (1 - 0.3127 - 0.3290) / 0.3290};
    for (int i = 0; i < 3; ++i) {
        const double s = inv[i][0] * w[0] + inv[i][1] * w[1] + inv[i][2] * w[2];
        for (int r = 0; r < 3; ++r)
            m[r][i] *= s;
    }
    return m;
}

inline Mat Bt2020To709()
{
    const double bt709[6] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    const double bt2020[6] = {0.708, 0.292, 0.170, 0.797, 0.131, 0.046};
    const Mat to = Invert(Npm(bt709)), from = Npm(bt2020);
    Mat m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = to[r][0] * from[0][c] + to[r][1] * from[1][c] + to[r][2] * from[2][c];
    return m;
}

// The roll-off: below 140 cd/m² light is kept; above, in PQ's domain normalised to the peak, a
// rational curve from the knee (slope 1) to reference white at the peak.
inline double Roll(double nits, double peak)
{
    const double white = 203, knee = 140;
    if (nits <= knee || peak <= white)
        return std::min(nits, white);
    if (nits >= peak)
        return white;
    const double p = NitsToPq(peak), ks = NitsToPq(knee) / p, w = NitsToPq(white) / p;
    const double t = (NitsToPq(nits) / p - ks) / (1 - ks), n = (1 - ks) / (w - ks);
    return std::min(PqToNits((ks + (w - ks) * n * t / (1 + (n - 1) * t)) * p), white);
}

// The SDR value, 0..1 before quantisation, of each component of a 10-bit limited-range BT.2020
// (Y, Cb, Cr) of transfer PQ (`hlg` false) or HLG.
inline std::array<double, 3> Reference(int y, int cb, int cr, bool hlg, double peak, const Mat& m)
{
    const double kr = 0.2627, kb = 0.0593, kg = 1 - kr - kb;
    const double yy = (y - 64) / 876.0, u = (cb - 512) / 896.0, v = (cr - 512) / 896.0;
    const double rp = yy + 2 * (1 - kr) * v, bp = yy + 2 * (1 - kb) * u, gp = (yy - kr * rp - kb * bp) / kg;
    double l[3];
    const double e[3] = {std::clamp(rp, 0.0, 1.0), std::clamp(gp, 0.0, 1.0), std::clamp(bp, 0.0, 1.0)};
    for (int i = 0; i < 3; ++i)
        l[i] = hlg ? HlgToScene(e[i]) : PqToNits(e[i]);
    if (hlg) {
        const double ys = kr * l[0] + kg * l[1] + kb * l[2];
        const double gain = 1000 * std::pow(ys, 0.2);
        for (double& c : l)
            c *= gain;
    }
    std::array<double, 3> c{};
    for (int r = 0; r < 3; ++r)
        c[static_cast<size_t>(r)] = (m[r][0] * l[0] + m[r][1] * l[1] + m[r][2] * l[2]) / 203;
    const double top = std::max({c[0], c[1], c[2]});
    if (top > 140.0 / 203) {
        const double f = Roll(top * 203, hlg ? 1000 : peak) / (top * 203);
        for (double& x : c)
            x *= f;
    }
    const double low = std::min({c[0], c[1], c[2]});
    if (low < 0) {
        const double lum = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
        for (double& x : c)
            x = lum <= 0 ? 0 : lum + lum / (lum - low) * (x - lum);
    }
    for (double& x : c)
        x = std::pow(std::clamp(x, 0.0, 1.0), 1 / 2.4);
    return c;
}

}  // namespace hdrref
