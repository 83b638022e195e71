// The full sweep of the integer YUV conversion against the exact one: for each matrix and range
// it takes, every luma value (0 ... 255) with every interpolated chroma value the chroma steps
// can give (32 x chroma: 0 ... 8160, a whole number at every weight of every siting) for both
// Cb and Cr: 256 x 8161 x 8161 pixels, 17 billion a matrix. Every value must be the level
// nearest to the exact one, or, where the exact value lies within the arithmetic's bound
// (kErrorBound) of halfway between two levels, either of the two. Prints, per matrix: pixels,
// values off the nearest level (inside the bound, allowed), values outside (none allowed), and
// the largest distance from the exact value. The whole 8-bit grid (no interpolation) is
// ctest's; this runs for minutes and stays outside it.
//
//     yuv_sweep [--kernels NAME]   (default: the version this processor uses; "plain", ...)
//
// Exit status 1 when any value lies outside.
#include "media/colour/yuv_fixed_point.h"
#include "media/colour/yuv_row_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace media::colour;

struct MatrixCase {
    const char* name;
    double kr, kb;
    bool fullRange;
};

constexpr int kChromaValues = 8161;  // 32 x chroma: 0 ... 8160

struct Tally {
    unsigned long long pixels = 0, offNearest = 0, outside = 0;
    double largest = 0;
};

// Checks one row of values (every third byte of `got`) against the exact levels `exact`
// (not clamped), in a form the compiler vectorises.
void CheckRow(const double* exact, const uint8_t* got, int count, Tally& t)
{
    unsigned long long off = 0, outside = 0;
    double largest = t.largest;
    for (int i = 0; i < count; ++i) {
        const double e = std::min(std::max(exact[i], 0.0), 255.0), g = got[3 * i];
        const double distance = g > e ? g - e : e - g;
        largest = largest > distance ? largest : distance;
        off += distance > 0.5;
        outside += !(g - 0.5 - kErrorBound <= e && e < g + 0.5 + kErrorBound);
    }
    t.offNearest += off;
    t.outside += outside;
    t.largest = largest;
}

struct Sweep {
    MatrixCase m;
    const YuvRowKernels* kernels;
    Tally t;

    void Run()
    {
        const YuvCoefficients k = FixedPointCoefficients(m.kr, m.kb, m.fullRange);
        const double kg = 1 - m.kr - m.kb, luma = m.fullRange ? 1 : 255.0 / 219, chroma = m.fullRange ? 1 : 255.0 / 224;
        // The exact levels are sums of a luma part and chroma parts.
        std::vector<double> toR(kChromaValues), cbToG(kChromaValues), crToG(kChromaValues), toB(kChromaValues);
        for (int c = 0; c < kChromaValues; ++c) {
            const double p = c / 32.0 - 128;
            toR[static_cast<size_t>(c)] = chroma * 2 * (1 - m.kr) * p;
            toB[static_cast<size_t>(c)] = chroma * 2 * (1 - m.kb) * p;
            cbToG[static_cast<size_t>(c)] = chroma * 2 * (1 - m.kb) * m.kb / kg * p;
            crToG[static_cast<size_t>(c)] = chroma * 2 * (1 - m.kr) * m.kr / kg * p;
        }
        std::vector<int16_t> cr(kChromaValues), cb(kChromaValues);
        std::vector<uint8_t> y(kChromaValues), pixels(3 * kChromaValues);
        std::vector<double> r(kChromaValues), g(kChromaValues), b(kChromaValues);
        for (int c = 0; c < kChromaValues; ++c)
            cr[static_cast<size_t>(c)] = static_cast<int16_t>(CentredChroma(c));
        for (int luminance = 0; luminance < 256; ++luminance) {
            std::fill(y.begin(), y.end(), static_cast<uint8_t>(luminance));
            const double e = luma * (luminance - (m.fullRange ? 0 : 16));
            for (int v = 0; v < kChromaValues; ++v)
                r[static_cast<size_t>(v)] = e + toR[static_cast<size_t>(v)];
            for (int u = 0; u < kChromaValues; ++u) {
                std::fill(cb.begin(), cb.end(), static_cast<int16_t>(CentredChroma(u)));
                kernels->matrix(y.data(), cb.data(), cr.data(), k, false, pixels.data(), kChromaValues);
                const double g0 = e - cbToG[static_cast<size_t>(u)];
                for (int v = 0; v < kChromaValues; ++v)
                    g[static_cast<size_t>(v)] = g0 - crToG[static_cast<size_t>(v)];
                std::fill(b.begin(), b.end(), e + toB[static_cast<size_t>(u)]);
                CheckRow(r.data(), pixels.data(), kChromaValues, t);
                CheckRow(g.data(), pixels.data() + 1, kChromaValues, t);
                CheckRow(b.data(), pixels.data() + 2, kChromaValues, t);
                t.pixels += kChromaValues;
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    const YuvRowKernels* kernels = &BestYuvRowKernels();
    if (argc == 3 && std::strcmp(argv[1], "--kernels") == 0) {
        kernels = nullptr;
        for (const YuvRowKernels* k : UsableYuvRowKernels())
            if (argv[2] == std::string(k->name))
                kernels = k;
        if (!kernels) {
            std::fprintf(stderr, "yuv_sweep: no kernels named %s on this processor\n", argv[2]);
            return 2;
        }
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: yuv_sweep [--kernels NAME]\n");
        return 2;
    }
    const MatrixCase matrices[] = {
        {"BT.601 limited", 0.299, 0.114, false},
        {"BT.601 full", 0.299, 0.114, true},
        {"BT.709 limited", 0.2126, 0.0722, false},
        {"BT.709 full", 0.2126, 0.0722, true},
    };
    std::printf("kernels: %s; bound: %.4f levels\n", kernels->name, kErrorBound);
    std::vector<Sweep> sweeps;
    for (const MatrixCase& m : matrices)
        sweeps.push_back({m, kernels, {}});
    // One matrix a thread, as many at once as there are processors.
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    for (size_t first = 0; first < sweeps.size(); first += cores) {
        std::vector<std::thread> threads;
        for (size_t i = first; i < std::min(sweeps.size(), first + cores); ++i)
            threads.emplace_back([&sweep = sweeps[i]] { sweep.Run(); });
        for (auto& thread : threads)
            thread.join();
    }
    std::printf("%-16s %15s %15s %9s %9s\n", "matrix", "pixels", "off nearest", "outside", "largest");
    bool fine = true;
    for (const Sweep& s : sweeps) {
        std::printf("%-16s %15llu %15llu %9llu %9.4f\n", s.m.name, s.t.pixels, s.t.offNearest, s.t.outside,
                    s.t.largest);
        fine = fine && s.t.outside == 0;
    }
    return fine ? 0 : 1;
}
