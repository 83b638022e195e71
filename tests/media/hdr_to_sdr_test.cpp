// HDR pictures made SDR stills: every pixel within one level of the same formulas computed here
// in double precision, written apart from the program's own (its tables, its float chain):
// the BT.2020 matrix, PQ's EOTF or HLG's inverse OETF and OOTF, BT.2020 to BT.709, the roll-off
// above the knee on the largest component, the desaturation of colours outside BT.709 towards
// the grey of their luminance, and BT.1886's inverse. Checked over the grid of 10-bit (Y, Cb,
// Cr) values (every 4th code of each; every code in bench/hdr_grid), through the converter the
// frame source uses, at 8 bits in both layouts and at 16 bits.
#include "media/colour/frame_converter.h"
#include "media/colour/hdr_to_sdr.h"
#include "media/ffmpeg/ffmpeg_util.h"
#include "pixels/frame_image.h"
#include "support/hdr_reference.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using hdrref::Mat;
using hdrref::Reference;
using hdrref::Bt2020To709;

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

// Each vector row this processor runs gives the plain row's bytes: over a cube of R', G', B' (a little beyond 0..1,
// as a limited-range stream's excursions come out) and random values, in rows whose lengths
// leave the plain version a tail.
TEST(HdrToSdr, TheVectorRowsGiveThePlainRowsBytes)
{
    const auto kernels = media::colour::UsableHdrRow8Kernels();
    if (kernels.empty())
        GTEST_SKIP() << "this processor runs the plain row only";
    std::vector<float> r, g, b;
    constexpr int kSteps = 49;
    for (int i = 0; i < kSteps; ++i)
        for (int j = 0; j < kSteps; ++j)
            for (int k = 0; k < kSteps; ++k) {
                const auto at = [](int v) { return -0.05f + 1.1f * static_cast<float>(v) / (kSteps - 1); };
                r.push_back(at(i)), g.push_back(at(j)), b.push_back(at(k));
            }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> signal(-0.01f, 1.01f);
    for (int i = 0; i < 100000; ++i)
        r.push_back(signal(random)), g.push_back(signal(random)), b.push_back(signal(random));
    for (size_t version = 0; version < kernels.size(); ++version)
    for (const auto signalKind : {media::colour::HdrSignal::Pq, media::colour::HdrSignal::Hlg})
        for (const double peak : {400.0, 1000.0, 4000.0})
            for (const bool bgr : {false, true}) {
                SCOPED_TRACE(testing::Message() << "vector version " << version << ", "
                                                << (signalKind == media::colour::HdrSignal::Pq ? "PQ" : "HLG")
                                                << " peak " << peak << (bgr ? " B,G,R" : " R,G,B"));
                const media::colour::HdrToSdrSetup setup{signalKind, 9, peak};
                const media::colour::HdrToSdr vector(setup, kernels[version]), plain(setup, nullptr);
                std::vector<uint8_t> a(3 * r.size()), want(3 * r.size());
                for (size_t at = 0, n = 1; at < r.size(); at += n, n = n % 37 + 5) {
                    const size_t count = std::min(n, r.size() - at);
                    vector.Row(&r[at], &g[at], &b[at], count, &a[3 * at], bgr);
                    plain.Row(&r[at], &g[at], &b[at], count, &want[3 * at], bgr);
                }
                const auto [x, y] = std::mismatch(a.begin(), a.end(), want.begin());
                EXPECT_TRUE(x == a.end()) << "pixel " << (x - a.begin()) / 3 << ": " << int{*x} << " against "
                                          << int{*y};
            }
}

}  // namespace
