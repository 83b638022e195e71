// Still encoder benchmark: the time to encode one 1920x1080 picture (wall and CPU, medians of
// the rounds) and the bytes it takes.
//   PNG: ours at its level and at levels 1 to 6; libavcodec's PNG encoder, what
//        `ffmpeg -c:v png` runs (zlib's level 6, no filter); libpng's and libspng's defaults
//        (zlib's level 6, a filter a row by least sum), where the build found them.
//   The deflate alone, on the rows as our PNG filters them: zlib at levels 1 and 6, libdeflate
//        at 1, 2 and 6.
//   JPEG at quality 92, 4:4:4 and 4:2:0; the Deflate TIFF on one thread and on every core.
// The pictures come from the ffmpeg command line through 4:2:0, as decoded video gives them:
// testsrc2, mandelbrot and a gradient under strong grain at 8 bits, mandelbrot from 10-bit
// 4:2:0 at 16. The last column compares time and bytes with libavcodec's PNG.
//
//     bench_still_encoders [--work DIR] [--rounds N] [--only PICTURE]
//
// A benchmark, not a test: it measures and reports.
#include "bench_fixture.h"
#include "stills/jpeg_still.h"
#include "stills/png_row_filter.h"
#include "stills/png_still.h"
#include "stills/tiff_deflate_still.h"
#include "stills/zlib_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#if STILLCUTTER_BENCH_LIBPNG
#include <png.h>
#endif
#if STILLCUTTER_BENCH_SPNG
#include <spng.h>
#endif
#if STILLCUTTER_BENCH_ZLIB
#include <zlib.h>
#endif

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Every picture has this size, matching the size in the ffmpeg sources of kPictures; main checks
// LoadPicture's output against width x height x 3 x bytes per sample.
constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

// One benchmark picture. `bits` picks the ffmpeg formats (yuv420p to rgb24 at 8, yuv420p10le to
// rgb48le at 16) and the sample width every encoder is given.
struct Picture {
    const char* name;
    const char* source;  // the lavfi source and filters
    int bits;
};

// The names are also the cache file names in the work directory and the values --only matches.
const Picture kPictures[] = {
    {"testsrc2", "testsrc2=size=1920x1080:rate=25", 8},
    {"mandelbrot", "mandelbrot=size=1920x1080:rate=25", 8},
    {"grain", "gradients=size=1920x1080:rate=25,noise=alls=14:allf=t", 8},
    {"mandelbrot16", "mandelbrot=size=1920x1080:rate=25", 16},
};

// User plus system CPU time of the whole process, in seconds, so threads the encoders start are
// counted too. Seconds and microseconds are summed separately; a microsecond sum above a million
// still adds correctly once divided.
double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One encoder's figures: median wall and CPU milliseconds, and the size of its output in bytes.
struct Result {
    double wallMs = 0, cpuMs = 0;
    size_t bytes = 0;
};

// Medians over `rounds` of one call of `encode`, which returns the bytes it made (0: failed).
Result Measure(int rounds, const std::function<size_t()>& encode)
{
    Result result;
    result.bytes = encode();  // buffers and pages warmed
    // An encoder reporting 0 bytes ends the whole program with status 1, so no row is ever printed
    // for a failed encoder.
    if (result.bytes == 0) {
        std::fprintf(stderr, "an encoder failed\n");
        std::exit(1);
    }
    // Each round times exactly one call. The byte counts of these calls are ignored; the first
    // call's count stands for all.
    std::vector<double> wall, cpu;
    for (int r = 0; r < rounds; ++r) {
        const double c0 = CpuSeconds();
        const auto t0 = Clock::now();
        encode();
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        cpu.push_back((CpuSeconds() - c0) * 1e3);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    // The element at size/2 is the median for odd counts and the upper middle value for even ones;
    // with 7 rounds it is the 4th smallest. rounds must be at least 1 for these vectors to hold an
    // element.
    result.wallMs = wall[wall.size() / 2];
    result.cpuMs = cpu[cpu.size() / 2];
    return result;
}

// The picture's R,G,B rows (16 bits: little-endian), made by ffmpeg once and kept in `work`.
std::vector<uint8_t> LoadPicture(const Picture& p, const std::string& work)
{
    // The picture is cached across runs and made only when missing. ffmpeg writes to a .part name
    // that is renamed into place only on success, so an interrupted run leaves no file this check
    // would take as complete.
    const std::string path = work + "/" + p.name + ".rgb";
    if (!fs::exists(path)) {
        const std::string part = path + ".part";
        // The source and the path are single-quoted for the shell, so the filter chain's commas
        // and colons, and spaces in the work directory, reach ffmpeg intact.
        const std::string command = std::string("ffmpeg -nostdin -y -v error -f lavfi -i '") + p.source +
                                    ",format=" + (p.bits == 16 ? "yuv420p10le" : "yuv420p") +
                                    "' -frames:v 1 -f rawvideo -pix_fmt " + (p.bits == 16 ? "rgb48le" : "rgb24") +
                                    " '" + part + "'";
        std::printf("making %s ...\n", path.c_str());
        std::fflush(stdout);
        // A failed ffmpeg yields an empty vector, which main's size check reports as a picture
        // ffmpeg could not make.
        if (std::system(command.c_str()) != 0)
            return {};
        fs::rename(part, path);
    }
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The rows with 16-bit samples big-endian, as PNG stores them (what libavcodec, libpng and
// libspng are given; our encoder turns them itself).
std::vector<uint8_t> BigEndian(const std::vector<uint8_t>& rows, int bits)
{
    // At 16 bits the copy has the two bytes of each sample swapped: a sample 0x1234 stored as 34
    // 12 becomes 12 34. At 8 bits the copy is returned unchanged.
    std::vector<uint8_t> out = rows;
    if (bits == 16)
        for (size_t i = 0; i + 1 < out.size(); i += 2)
            std::swap(out[i], out[i + 1]);
    return out;
}

// --- libavcodec's PNG encoder -----------------------------------------------------------------

struct CodecDeleter {
    // The libav free functions take the pointer's address and null it. The deleters hand them a
    // local copy, so unique_ptr can own these objects.
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// The encoder is set up once per picture, so Measure times only the sending and receiving of one
// frame, not the codec setup.
class AvcodecPng {
public:
    AvcodecPng(const std::vector<uint8_t>& bigEndianRows, int bits)
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
        // A missing encoder, a failed allocation or a failed open leaves context_ null. Every
        // Encode then returns 0, which ends the program in Measure.
        context_.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!context_ || !frame_ || !packet_)
            return;
        context_->width = kWidth;
        context_->height = kHeight;
        context_->pix_fmt = bits == 16 ? AV_PIX_FMT_RGB48BE : AV_PIX_FMT_RGB24;
        context_->time_base = {1, 25};
        context_->thread_count = 1;  // frame threads only help across pictures
        if (avcodec_open2(context_.get(), codec, nullptr) < 0) {
            context_.reset();
            return;
        }
        frame_->width = kWidth;
        frame_->height = kHeight;
        frame_->format = context_->pix_fmt;
        // The frame borrows the caller's rows without copying, so bigEndianRows must outlive this
        // object. The const_cast is needed because AVFrame's data pointers are not const.
        frame_->data[0] = const_cast<uint8_t*>(bigEndianRows.data());
        // One row is 1920 pixels x 3 samples x 1 or 2 bytes: 5760 bytes at 8 bits, 11520 at 16.
        frame_->linesize[0] = static_cast<int>(kWidth * 3 * (bits / 8));
    }

    size_t Encode()
    {
        // Each call sends the same frame and expects its packet straight back. A failure at either
        // step returns 0.
        if (!context_ || avcodec_send_frame(context_.get(), frame_.get()) < 0 ||
            avcodec_receive_packet(context_.get(), packet_.get()) < 0)
            return 0;
        const auto size = static_cast<size_t>(packet_->size);
        // The packet is unreferenced after its size is read, so the next round's receive starts
        // from an empty packet.
        av_packet_unref(packet_.get());
        return size;
    }

private:
    std::unique_ptr<AVCodecContext, CodecDeleter> context_;
    std::unique_ptr<AVFrame, FrameDeleter> frame_;
    std::unique_ptr<AVPacket, PacketDeleter> packet_;
};

// --- libpng and libspng, their defaults ---------------------------------------------------------

#if STILLCUTTER_BENCH_LIBPNG
void AppendToVector(png_structp png, png_bytep data, png_size_t size)
{
    // libpng's write callback appends each piece of output to the vector that EncodeLibpng set as
    // the io pointer.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

size_t EncodeLibpng(const std::vector<uint8_t>& bigEndianRows, int bits, std::vector<uint8_t>& out)
{
    out.clear();
    const size_t rowBytes = size_t{kWidth} * 3 * static_cast<size_t>(bits / 8);
    std::vector<png_bytep> rows(kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        rows[y] = const_cast<png_bytep>(bigEndianRows.data() + y * rowBytes);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // If either struct cannot be made, or libpng later jumps back here on an error, the structs
    // are freed and 0 is returned.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &out, AppendToVector, nullptr);
    // Default compression and filter type and no interlace, so libpng's own choice of level and
    // row filters is what gets measured.
    png_set_IHDR(png, info, kWidth, kHeight, bits, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out.size();
}
#endif

#if STILLCUTTER_BENCH_SPNG
size_t EncodeSpng(const std::vector<uint8_t>& bigEndianRows, int bits)
{
    // libspng encodes into its own buffer. The buffer is taken and freed, and only its size
    // counts; a failed encode leaves size at 0.
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!ctx)
        return 0;
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    // The three zeros are the compression, filter and interlace methods.
    spng_ihdr ihdr = {kWidth, kHeight, static_cast<uint8_t>(bits), SPNG_COLOR_TYPE_TRUECOLOR, 0, 0, 0};
    spng_set_ihdr(ctx, &ihdr);
    size_t size = 0;
    if (spng_encode_image(ctx, bigEndianRows.data(), bigEndianRows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
        int error = 0;
        void* png = spng_get_png_buffer(ctx, &size, &error);
        std::free(png);
    }
    spng_ctx_free(ctx);
    return size;
}
#endif

// --- the deflate alone --------------------------------------------------------------------------

// The rows as our PNG filters them, each led by its filter type.
std::vector<uint8_t> FilteredRows(const std::vector<uint8_t>& bigEndianRows, int bits)
{
    // Each filtered row is one filter-type byte plus rowBytes, so the output is 5761 x 1080 =
    // 6,221,880 bytes at 8 bits and 11521 x 1080 at 16.
    const size_t rowBytes = size_t{kWidth} * 3 * static_cast<size_t>(bits / 8);
    std::vector<uint8_t> filtered((rowBytes + 1) * kHeight), scratch(3 * rowBytes);
    const std::vector<uint8_t> zeros(rowBytes, 0);
    for (uint32_t y = 0; y < kHeight; ++y) {
        const uint8_t* row = bigEndianRows.data() + y * rowBytes;
        // The first row is filtered against a row of zeros, which PNG takes as the row above it.
        // The bytes per pixel passed are 3 at 8 bits and 6 at 16.
        stills::FilterPngRow(row, y == 0 ? zeros.data() : row - rowBytes, rowBytes, bits == 16 ? 6 : 3,
                             filtered.data() + y * (rowBytes + 1), scratch.data());
    }
    return filtered;
}

// The ratio column is the reference's CPU time over this encoder's, so above 1 means less CPU than
// libavcodec. The max with 1e-6 ms keeps a zero median from dividing by zero; the reference's own
// row reads 1.00x and 1.000.
void Print(const char* picture, const std::string& encoder, const Result& r, const Result& reference)
{
    std::printf("%-13s %-34s %11zu %9.2f %9.2f   %5.2fx faster, %.3f of the bytes\n", picture, encoder.c_str(),
                r.bytes, r.wallMs, r.cpuMs, reference.cpuMs / std::max(r.cpuMs, 1e-6),
                static_cast<double>(r.bytes) / static_cast<double>(reference.bytes));
}

}  // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::ParseOptions(
        argc, argv, {(fs::temp_directory_path() / "stillcutter-bench-still-encoders").string(), 7, 0, ""});
    fs::create_directories(options.work);
    // hardware_concurrency may return 0 when the count is unknown; the max makes it at least 1.
    const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("%-13s %-34s %11s %9s %9s   against libavcodec's PNG (CPU time)\n", "picture", "encoder", "bytes",
                "wall ms", "CPU ms");
    for (const Picture& p : kPictures) {
        if (!options.only.empty() && options.only != p.name)
            continue;
        const std::vector<uint8_t> rows = LoadPicture(p, options.work);
        // The expected size is 1920 x 1080 x 3 = 6,220,800 bytes at 8 bits and twice that at 16.
        // An empty or short file stops the whole run.
        if (rows.size() != size_t{kWidth} * kHeight * 3 * static_cast<size_t>(p.bits / 8)) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", p.name);
            return 1;
        }
        const std::vector<uint8_t> bigEndian = BigEndian(rows, p.bits);
        // Our encoders take the little-endian rows as loaded; the outside encoders take the
        // swapped copy.
        const stills::StillImage image{kWidth, kHeight, rows.data(), p.bits};
        std::vector<uint8_t> out;
        std::string error;

        AvcodecPng avcodec(bigEndian, p.bits);
        // libavcodec's PNG is measured first, because every later row is compared against it.
        const Result reference = Measure(options.rounds, [&] { return avcodec.Encode(); });
        Print(p.name, "PNG, libavcodec (ffmpeg -c:v png)", reference, reference);
        // ours measures EncodePng at one level. The loop below skips the level already printed, so
        // each level appears once.
        const auto ours = [&](int level) {
            return Measure(options.rounds, [&] {
                return stills::EncodePng(image, nullptr, out, error, level) ? out.size() : size_t{0};
            });
        };
        Print(p.name, "PNG, ours (level " + std::to_string(stills::kPngCompressionLevel) + ")",
              ours(stills::kPngCompressionLevel), reference);
        for (int level = 1; level <= 6; ++level)
            if (level != stills::kPngCompressionLevel)
                Print(p.name, "PNG, ours at level " + std::to_string(level), ours(level), reference);
#if STILLCUTTER_BENCH_LIBPNG
        // The header's version string is pasted into the label when the benchmark is compiled.
        Print(p.name, "PNG, libpng " PNG_LIBPNG_VER_STRING,
              Measure(options.rounds, [&] { return EncodeLibpng(bigEndian, p.bits, out); }), reference);
#endif
#if STILLCUTTER_BENCH_SPNG
        Print(p.name, "PNG, libspng", Measure(options.rounds, [&] { return EncodeSpng(bigEndian, p.bits); }),
              reference);
#endif

        // The rows are filtered once, outside Measure, so the deflate timings below cover
        // compression alone.
        const std::vector<uint8_t> filtered = FilteredRows(bigEndian, p.bits);
#if STILLCUTTER_BENCH_ZLIB
        for (int level : {1, 6}) {
            const Result zlib = Measure(options.rounds, [&] {
                // compressBound is the largest output zlib can make from this input, so compress2
                // has room; on return, size holds the bytes written.
                uLongf size = compressBound(filtered.size());
                out.resize(size);
                return compress2(out.data(), &size, filtered.data(), filtered.size(), level) == Z_OK ? size_t{size}
                                                                                                      : size_t{0};
            });
            Print(p.name, "deflate, zlib at level " + std::to_string(level), zlib, reference);
        }
#endif
        // One ScratchBuffer serves every level and every round of CompressZlib.
        stills::ScratchBuffer stream;
        for (int level : {1, 2, 6}) {
            const Result libdeflate = Measure(options.rounds, [&] {
                return stills::CompressZlib(filtered, level, stream).size();
            });
            Print(p.name, "deflate, libdeflate at level " + std::to_string(level), libdeflate, reference);
        }

        // Runs on 1 thread, then on every core. The break keeps a single-core machine from
        // measuring the one-thread case twice.
        for (int t : {1, threads}) {
            const Result tiff = Measure(options.rounds, [&] {
                return stills::EncodeTiffDeflate(image, nullptr, out, error, t) ? out.size() : size_t{0};
            });
            Print(p.name, "Deflate TIFF, " + std::to_string(t) + " thread" + (t == 1 ? "" : "s"), tiff, reference);
            if (threads == 1)
                break;
        }
        // JPEG is measured only on the 8-bit pictures.
        if (p.bits == 8) {
            for (const auto chroma : {stills::ChromaSampling::Full444, stills::ChromaSampling::Half420}) {
                const Result jpeg = Measure(options.rounds, [&] {
                    return stills::EncodeJpeg(image, 92, chroma, nullptr, out, error) ? out.size() : size_t{0};
                });
                Print(p.name, chroma == stills::ChromaSampling::Full444 ? "JPEG q92 4:4:4" : "JPEG q92 4:2:0", jpeg,
                      reference);
            }
        }
    }
    return 0;
}
