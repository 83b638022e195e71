// The encoding stage alone, for bench/convert's two-core bound: reads uncompressed TIFF stills
// (as stillcutter-cli convert writes them: a 256-byte header, then the rows) and encodes each in
// a still format on one thread, printing the CPU milliseconds a still (median) and the bytes.
//
//     bench_encode_stills FORMAT QUALITY CHROMA STILL.tif...
//       FORMAT: png, jpeg or tiff-deflate; QUALITY 1-100; CHROMA 444 or 420
//
// A benchmark, not a test: it measures and reports.
#include "stills/still_encoder.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The thread's CPU time to the nanosecond (getrusage counts in scheduler ticks, 4 ms here:
// coarser than one still's encoding).
double CpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

uint32_t Read32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_encode_stills FORMAT QUALITY CHROMA STILL.tif...\n");
        return 2;
    }
    const stills::StillFormat* format = stills::FormatNamed(argv[1]);
    if (!format) {
        std::fprintf(stderr, "bench_encode_stills: no format '%s'\n", argv[1]);
        return 2;
    }
    stills::StillSettings settings;
    settings.format = format->id;
    settings.quality = std::atoi(argv[2]);
    settings.chroma = std::strcmp(argv[3], "420") == 0 ? stills::ChromaSampling::Half420 : stills::ChromaSampling::Full444;
    std::vector<double> cpu;
    uint64_t bytes = 0;
    std::vector<uint8_t> out;
    for (int i = 4; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (file.size() < 256) {
            std::fprintf(stderr, "bench_encode_stills: '%s' is no still of ours\n", argv[i]);
            return 1;
        }
        // The fixed header: ImageWidth and ImageLength in the second and third entries, the
        // bits of a sample at offset 222.
        stills::StillImage image;
        image.width = Read32(file, 22 + 12 + 8);
        image.height = Read32(file, 22 + 24 + 8);
        image.bitsPerSample = file[222] | file[223] << 8;
        image.rows = file.data() + 256;
        if (256 + image.RowBytes() * image.height > file.size()) {
            std::fprintf(stderr, "bench_encode_stills: '%s' is cut short\n", argv[i]);
            return 1;
        }
        std::string error;
        const double before = CpuMilliseconds();
        if (!stills::EncodeStill(image, settings, nullptr, out, error)) {
            std::fprintf(stderr, "bench_encode_stills: %s\n", error.c_str());
            return 1;
        }
        cpu.push_back(CpuMilliseconds() - before);
        bytes += out.size();
    }
    std::sort(cpu.begin(), cpu.end());
    std::printf("%s encode %.3f ms a still (median of %zu), %llu bytes a still\n", argv[1], cpu[cpu.size() / 2],
                cpu.size(), static_cast<unsigned long long>(bytes / cpu.size()));
    return 0;
}
