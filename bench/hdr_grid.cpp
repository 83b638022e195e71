// The whole grid of the HDR to SDR mapping: every 10-bit (Y, Cb, Cr), 2^30 of them, of a
// limited-range BT.2020 picture of PQ (peak 1000 cd/m²) and of HLG, through the converter a
// batch uses, against the same formulas computed apart in double precision
// (tests/support/hdr_reference.h). Every 8-bit value must be within one level. Prints, per
// transfer: values, values off the nearest level by one, values further off (none allowed),
// and the largest distance. ctest checks every 4th code of each; this runs for minutes and
// stays outside it.
//
//     hdr_grid
//
// Exit status 1 when any value is further off.
#include "media/colour/frame_converter.h"
#include "media/ffmpeg/ffmpeg_util.h"
#include "pixels/frame_image.h"
#include "support/hdr_reference.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Tally {
    unsigned long long values = 0, offByOne = 0, further = 0;
    double largest = 0;
};

// Luma `y` with every Cb (rows) and Cr (columns).
bool Plane(int y, AVColorTransferCharacteristic transfer, AVFrame& f)
{
    f.format = AV_PIX_FMT_YUV444P10LE;
    f.width = f.height = 1024;
    f.colorspace = AVCOL_SPC_BT2020_NCL;
    f.color_primaries = AVCOL_PRI_BT2020;
    f.color_trc = transfer;
    f.color_range = AVCOL_RANGE_MPEG;
    if (!f.data[0] && av_frame_get_buffer(&f, 0) < 0)
        return false;
    for (int cb = 0; cb < 1024; ++cb) {
        auto* py = reinterpret_cast<uint16_t*>(f.data[0] + static_cast<ptrdiff_t>(cb) * f.linesize[0]);
        auto* pb = reinterpret_cast<uint16_t*>(f.data[1] + static_cast<ptrdiff_t>(cb) * f.linesize[1]);
        auto* pr = reinterpret_cast<uint16_t*>(f.data[2] + static_cast<ptrdiff_t>(cb) * f.linesize[2]);
        for (int cr = 0; cr < 1024; ++cr) {
            py[cr] = static_cast<uint16_t>(y);
            pb[cr] = static_cast<uint16_t>(cb);
            pr[cr] = static_cast<uint16_t>(cr);
        }
    }
    return true;
}

// Luma values first, first + step, ... of `transfer` into `tally`.
bool Sweep(AVColorTransferCharacteristic transfer, int first, int step, Tally& tally)
{
    const hdrref::Mat m = hdrref::Bt2020To709();
    const bool hlg = transfer == AVCOL_TRC_ARIB_STD_B67;
    media::FramePtr frame(av_frame_alloc());
    media::colour::FrameConverter converter;
    converter.ShowHdrAsSdr(true, 1000.0);
    pixels::FrameImage out(pixels::FrameLayout::Rgb, 1024, 1024);
    std::string error;
    for (int y = first; y < 1024; y += step) {
        if (!frame || !Plane(y, transfer, *frame) || !converter.Convert(*frame, out, error))
            return false;
        for (int cb = 0; cb < 1024; ++cb) {
            const uint8_t* row = out.Row(static_cast<uint32_t>(cb));
            for (int cr = 0; cr < 1024; ++cr) {
                const auto want = hdrref::Reference(y, cb, cr, hlg, 1000.0, m);
                for (int k = 0; k < 3; ++k) {
                    const double exact = want[static_cast<size_t>(k)] * 255;
                    const double d = std::abs(row[3 * cr + k] - std::floor(exact + 0.5));
                    tally.values++;
                    tally.offByOne += d == 1;
                    tally.further += d > 1;
                    tally.largest = std::max(tally.largest, std::abs(row[3 * cr + k] - exact));
                }
            }
        }
    }
    return true;
}

}  // namespace

int main()
{
    bool clean = true;
    for (const auto& [name, transfer] : {std::pair{"PQ, peak 1000 cd/m²", AVCOL_TRC_SMPTE2084},
                                         std::pair{"HLG", AVCOL_TRC_ARIB_STD_B67}}) {
        const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
        std::vector<Tally> tallies(threads);
        std::vector<char> ok(threads, 0);
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back([&, t] { ok[t] = Sweep(transfer, static_cast<int>(t), static_cast<int>(threads), tallies[t]); });
        for (auto& w : workers)
            w.join();
        Tally all;
        for (unsigned t = 0; t < threads; ++t) {
            if (!ok[t]) {
                std::fprintf(stderr, "hdr_grid: the conversion failed\n");
                return 1;
            }
            all.values += tallies[t].values;
            all.offByOne += tallies[t].offByOne;
            all.further += tallies[t].further;
            all.largest = std::max(all.largest, tallies[t].largest);
        }
        std::printf("%-22s %llu values, %llu off the nearest level by one, %llu further, largest distance %.3f\n",
                    name, all.values, all.offByOne, all.further, all.largest);
        clean = clean && all.further == 0;
    }
    return clean ? 0 : 1;
}
