// Colour-conversion benchmark: the cost of turning one decoded picture into the stills' R,G,B
// rows, apart from decoding and writing. For each fixture (the YUV ones of bench/convert, and
// raw YUY2 for the packed-format path) a few decoded pictures are kept in memory and converted
// over and over: by the conversion a batch uses (the exact one, zimg, for YUV; libswscale for
// RGB), and for YUV, for comparison, by zimg alone, by each version of the integer kernels this
// processor runs, and by libswscale's fast unscaled path (the ffmpeg command line's default, not
// exact). Prints wall and CPU time per picture, medians of the rounds.
// bench/convert reads the "as a batch converts" line for its two-core bound.
//
//     bench_colour [--work DIR] [--rounds N] [--only NAME]
//
// A benchmark, not a test: it measures and reports.
#include "bench_fixture.h"
#include "media/colour/exact_yuv.h"
#include "media/colour/frame_converter.h"
#include "media/colour/yuv_row_kernels.h"
#include "media/decode/frame_engine.h"
#include "media/video_stream.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace media;
using namespace media::colour;
using media::decode::EngineSetup;
using media::decode::FrameEngine;
using Clock = std::chrono::steady_clock;

// bench/convert's HDR fixtures: the pattern graded into HDR by zscale (SDR white at 203 cd/m²).
constexpr const char* kHlgEncoding =
    "-vf zscale=tin=bt709:pin=bt709:min=bt709:t=arib-std-b67:p=bt2020:m=bt2020nc:npl=203,format=yuv420p10le "
    "-c:v libx265 -preset fast -crf 20 -x265-params log-level=error:colorprim=bt2020:transfer=arib-std-b67:"
    "colormatrix=bt2020nc -color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc";
constexpr const char* kPqEncoding =
    "-vf zscale=tin=bt709:pin=bt709:min=bt709:t=smpte2084:p=bt2020:m=bt2020nc:npl=203,format=yuv420p10le "
    "-c:v libx265 -preset fast -crf 20 -x265-params log-level=error:colorprim=bt2020:transfer=smpte2084:"
    "colormatrix=bt2020nc -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc";

const bench::Fixture kFixtures[] = {
    {"bgr24_1280x720", "1280x720", "-c:v rawvideo -pix_fmt bgr24"},
    {"mjpeg_1280x720", "1280x720", "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p"},
    {"mpeg4_1920x1080", "1920x1080", "-c:v mpeg4 -q:v 4 -g 300 -bf 2 -pix_fmt yuv420p"},
    {"ffv1_640x480", "640x480", "-c:v ffv1 -pix_fmt yuv420p"},
    // A DVD's pictures (bench/convert's program stream row).
    {"mpeg2_ps_720x576", "720x576", "-c:v mpeg2video -b:v 8M -g 15 -bf 2 -pix_fmt yuv420p"},
    {"yuy2_1280x720", "1280x720", "-c:v rawvideo -pix_fmt yuyv422"},
    // Converted into 16-bit stills (the fixture of bench/convert's --depth 16 rows).
    {"ffv1_10bit_1280x720_depth16", "1280x720", "-c:v ffv1 -pix_fmt yuv422p10le"},
    // A phone's HDR: 10-bit HEVC, BT.2020, HLG or PQ, tone-mapped to SDR as a batch does.
    {"hevc_hlg_1920x1080", "1920x1080", kHlgEncoding, "mp4"},
    {"hevc_pq_1920x1080", "1920x1080", kPqEncoding, "mp4"},
};
constexpr int kPictures = 8;
constexpr int kPasses = 10;  // conversions of every picture in one round

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Cost {
    double wallMs = 0, cpuMs = 0;
};

// Median over `rounds` of the wall and CPU time per picture of `convert` over all pictures.
Cost Measure(int rounds, const std::vector<FramePtr>& pictures, const std::function<bool(const AVFrame&)>& convert)
{
    std::vector<double> wall, cpu;
    for (int r = 0; r < rounds; ++r) {
        const double c0 = CpuSeconds();
        const auto t0 = Clock::now();
        for (int p = 0; p < kPasses; ++p)
            for (const FramePtr& picture : pictures)
                if (!convert(*picture)) {
                    std::fprintf(stderr, "conversion failed\n");
                    std::exit(1);
                }
        const double n = static_cast<double>(kPasses * pictures.size());
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / n);
        cpu.push_back((CpuSeconds() - c0) * 1e3 / n);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

}  // namespace

int main(int argc, char** argv)
{
    const bench::Options options =
        bench::ParseOptions(argc, argv, {(fs::temp_directory_path() / "stillcutter-bench-colour").string(), 5, 0, ""});
    const std::string& work = options.work;
    const int rounds = options.rounds;
    const std::string& only = options.only;
    fs::create_directories(work);
    std::printf("%-16s %-34s %9s %9s\n", "fixture", "conversion to R,G,B rows", "wall ms", "CPU ms");
    for (const bench::Fixture& f : kFixtures) {
        if (!only.empty() && only != f.name)
            continue;
        const std::string path = work + "/" + f.name + "." + f.container;
        if (!bench::MakeFixture(f, path, kPictures)) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", path.c_str());
            return 1;
        }
        EngineSetup setup;
        setup.length = kPictures;
        std::sscanf(f.size, "%ux%u", &setup.width, &setup.height);
        std::string error;
        const auto stream = VideoStream::Open(path, &error);
        auto packets = stream ? stream->OpenPackets(error) : nullptr;
        auto engine = packets ? FrameEngine::Open(std::move(packets), setup, error) : nullptr;
        if (!engine) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
        std::vector<FramePtr> pictures(kPictures);
        for (uint32_t i = 0; i < kPictures; ++i)
            if (!engine->FetchPicture(i, pictures[i])) {
                std::fprintf(stderr, "%s: frame %u: %s\n", path.c_str(), i, engine->LastError().c_str());
                return 1;
            }
        const bool deep = std::string_view(f.name).ends_with("_depth16");
        FrameImage image(deep ? pixels::FrameLayout::Rgb48 : pixels::FrameLayout::Rgb, setup.width, setup.height);

        FrameConverter converter;
        converter.ShowHdrAsSdr(true, 1000.0);  // as a batch of the default options
        for (const FramePtr& picture : pictures)  // the graph built, the image's pages touched
            converter.Convert(*picture, image, error);
        const Cost batch =
            Measure(rounds, pictures, [&](const AVFrame& p) { return converter.Convert(p, image, error); });
        const char* format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(pictures[0]->format));
        std::printf("%-16s %-34s %9.2f %9.2f\n", f.name, (std::string("as a batch converts (") + format + ")").c_str(),
                    batch.wallMs, batch.cpuMs);
        if (deep || !ExactYuvConverter::Takes(*pictures[0]))
            continue;  // RGB, or 16 bits: there is no other way to compare with

        ExactYuvConverter exact(nullptr);
        const Cost zimg = Measure(rounds, pictures, [&](const AVFrame& p) { return exact.Convert(p, image, error); });
        std::vector<std::pair<std::string, Cost>> integers;
        for (const YuvRowKernels* kernels : UsableYuvRowKernels()) {
            ExactYuvConverter integer(kernels);
            integers.emplace_back(std::string("exact, integers (") + kernels->name + ")",
                                  Measure(rounds, pictures, [&](const AVFrame& p) { return integer.Convert(p, image, error); }));
        }

        SwsContextPtr sws;
        const AVFrame& first = *pictures[0];
        sws.reset(sws_getContext(first.width, first.height, static_cast<AVPixelFormat>(first.format), first.width,
                                 first.height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr));
        const Cost fast = Measure(rounds, pictures, [&](const AVFrame& p) {
            uint8_t* dst[4] = {image.Row(0), nullptr, nullptr, nullptr};
            const int stride[4] = {static_cast<int>(image.RowStep()), 0, 0, 0};
            return sws && sws_scale(sws.get(), p.data, p.linesize, 0, p.height, dst, stride) == p.height;
        });

        std::printf("%-16s %-34s %9.2f %9.2f\n", "", "exact, zimg", zimg.wallMs, zimg.cpuMs);
        for (const auto& [name, cost] : integers)
            std::printf("%-16s %-34s %9.2f %9.2f\n", "", name.c_str(), cost.wallMs, cost.cpuMs);
        std::printf("%-16s %-34s %9.2f %9.2f\n", "", "libswscale fast path (not exact)", fast.wallMs, fast.cpuMs);
    }
    return 0;
}
