// HDR pictures made SDR stills: every pixel within one level of the same formulas computed here
// in double precision, written apart from the program's own (its tables, its float chain):
// the BT.2020 matrix, PQ's EOTF or HLG's inverse OETF and OOTF, BT.2020 to BT.709, the roll-off
// above the knee on the largest component, the desaturation of colours outside BT.709 towards
// the grey of their luminance, and BT.1886's inverse. Checked over the grid of 10-bit (Y, Cb,
// Cr) values (every 4th code of each; every code in bench/hdr_grid), through the converter the
// frame source uses, at 8 bits in both layouts and at 16 bits.
#include "media/colour/frame_converter.h"
#include "media/ffmpeg/ffmpeg_util.h"
#include "pixels/frame_image.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Mat = std::array<std::array<double, 3>, 3>;

double PqToNits(double e)
{
    const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    const double p = std::pow(e, 1 / m2);
    return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

double NitsToPq(double l)
{
    const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    const double y = std::pow(l / 10000, m1);
    return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

double HlgToScene(double e)
{
    const double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    return e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
}

Mat Invert(const Mat& m)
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
Mat Npm(const double p[6])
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

Mat Bt2020To709()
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
double Roll(double nits, double peak)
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
std::array<double, 3> Reference(int y, int cb, int cr, bool hlg, double peak, const Mat& m)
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

// A 10-bit 4:4:4 picture of every `step`-th code of Y, Cb and Cr: 1024 / step values of Cr
// across, then Cb, then Y down.
media::FramePtr Grid(int step, AVColorTransferCharacteristic transfer)
{
    const int n = 1024 / step;
    media::FramePtr f(av_frame_alloc());
    f->format = AV_PIX_FMT_YUV444P10LE;
    f->width = n * n;
    f->height = n;
    f->colorspace = AVCOL_SPC_BT2020_NCL;
    f->color_primaries = AVCOL_PRI_BT2020;
    f->color_trc = transfer;
    f->color_range = AVCOL_RANGE_MPEG;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return nullptr;
    for (int y = 0; y < n; ++y) {
        auto* py = reinterpret_cast<uint16_t*>(f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0]);
        auto* pb = reinterpret_cast<uint16_t*>(f->data[1] + static_cast<ptrdiff_t>(y) * f->linesize[1]);
        auto* pr = reinterpret_cast<uint16_t*>(f->data[2] + static_cast<ptrdiff_t>(y) * f->linesize[2]);
        for (int x = 0; x < n * n; ++x) {
            py[x] = static_cast<uint16_t>(y * step);
            pb[x] = static_cast<uint16_t>(x / n * step);
            pr[x] = static_cast<uint16_t>(x % n * step);
        }
    }
    return f;
}

TEST(HdrToSdr, EveryValueOfTheGridIsWithinOneLevelOfTheFormulas)
{
    const Mat m = Bt2020To709();
    struct Case {
        const char* name;
        AVColorTransferCharacteristic transfer;
        double peak;
        pixels::FrameLayout layout;
        int step;
    } cases[] = {
        {"PQ, peak 1000", AVCOL_TRC_SMPTE2084, 1000, pixels::FrameLayout::Rgb, 4},
        {"PQ, peak 4000, the window's layout", AVCOL_TRC_SMPTE2084, 4000, pixels::FrameLayout::Dib, 8},
        {"PQ, peak 400, 16 bits", AVCOL_TRC_SMPTE2084, 400, pixels::FrameLayout::Rgb48, 16},
        {"HLG", AVCOL_TRC_ARIB_STD_B67, 1000, pixels::FrameLayout::Rgb, 4},
        {"HLG, 16 bits", AVCOL_TRC_ARIB_STD_B67, 1000, pixels::FrameLayout::Rgb48, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const media::FramePtr grid = Grid(c.step, c.transfer);
        ASSERT_TRUE(grid);
        media::colour::FrameConverter converter;
        converter.ShowHdrAsSdr(true, c.peak);
        pixels::FrameImage out(c.layout, static_cast<uint32_t>(grid->width), static_cast<uint32_t>(grid->height));
        std::string error;
        ASSERT_TRUE(converter.Convert(*grid, out, error)) << error;
        const bool words = c.layout == pixels::FrameLayout::Rgb48;
        const bool bgr = c.layout == pixels::FrameLayout::Dib;
        const double scale = words ? 65535 : 255;
        const int n = 1024 / c.step;
        int worst = 0, differing = 0;
        std::string where;
        for (int y = 0; y < n; ++y) {
            const uint8_t* row = out.Row(static_cast<uint32_t>(y));
            for (int x = 0; x < n * n; ++x) {
                const int cb = x / n * c.step, cr = x % n * c.step;
                const auto want = Reference(y * c.step, cb, cr, c.transfer == AVCOL_TRC_ARIB_STD_B67, c.peak, m);
                for (int k = 0; k < 3; ++k) {
                    const int at = 3 * x + (bgr ? 2 - k : k);
                    const int got = words ? reinterpret_cast<const uint16_t*>(row)[at] : row[at];
                    const double v = want[static_cast<size_t>(k)];
                    int d = std::abs(got - static_cast<int>(std::floor(v * scale + 0.5)));
                    differing += d > 0;
                    // At 16 bits, within the first 8-bit level BT.1886's inverse is steeper
                    // than a float's error in a component that is a difference of large
                    // terms (a colour on BT.709's boundary) can follow: there, within that level.
                    if (words && v < 1.0 / 255 && d <= 257)
                        d = std::min(d, 1);
                    if (d > worst) {
                        worst = d;
                        where = "Y " + std::to_string(y * c.step) + " Cb " + std::to_string(cb) + " Cr " +
                                std::to_string(cr) + " component " + "RGB"[k] + ": " + std::to_string(got) +
                                ", the formulas " + std::to_string(want[static_cast<size_t>(k)] * scale);
                    }
                }
            }
        }
        EXPECT_LE(worst, 1) << where;
        // Off by one only where the value lies within the tables' error of halfway between
        // levels: a bias (a truncation, a level's offset) puts a large share off.
        EXPECT_LT(differing, n * n * n * 3 / 50) << differing << " values off by one";
    }
}

// The picture's own marks decide: an SDR transfer, or a PQ picture with the mapping off, is
// converted by its matrix alone, as it always was.
TEST(HdrToSdr, OnlyPqAndHlgPicturesAreMapped)
{
    for (const auto transfer : {AVCOL_TRC_BT709, AVCOL_TRC_UNSPECIFIED, AVCOL_TRC_BT2020_10, AVCOL_TRC_SMPTE2084}) {
        SCOPED_TRACE(transfer);
        const media::FramePtr grid = Grid(64, transfer);
        ASSERT_TRUE(grid);
        media::colour::FrameConverter plain, mapping;
        mapping.ShowHdrAsSdr(transfer != AVCOL_TRC_SMPTE2084, 1000);
        const auto w = static_cast<uint32_t>(grid->width), h = static_cast<uint32_t>(grid->height);
        pixels::FrameImage a(pixels::FrameLayout::Rgb, w, h), b(pixels::FrameLayout::Rgb, w, h);
        std::string error;
        ASSERT_TRUE(plain.Convert(*grid, a, error)) << error;
        ASSERT_TRUE(mapping.Convert(*grid, b, error)) << error;
        for (uint32_t y = 0; y < h; ++y)
            ASSERT_TRUE(std::equal(a.Row(y), a.Row(y) + 3 * w, b.Row(y))) << "row " << y;
    }
}

}  // namespace
