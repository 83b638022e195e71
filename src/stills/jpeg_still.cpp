#include "stills/jpeg_still.h"

#include "stills/exif_text.h"
#include "stills/scratch_buffer.h"

#include <turbojpeg.h>

#include <memory>

namespace stills {

namespace {

constexpr uint32_t kMaxJpegSide = 0xFFFF;

// The DCT: the accurate one (TJFLAG_ACCURATEDCT). TurboJPEG takes the fast one below quality
// 96 unless told; on three kinds of 1920x1080 picture (testsrc2, mandelbrot, a blurred
// mandelbrot under grain; see png_still.h) at quality 92, 4:4:4, the accurate DCT gave 0.05
// to 0.19 dB more PSNR in files 0.0 to 0.8% smaller, at quality 95 0.24 to 0.53 dB more in
// files 0.3 to 2.1% smaller. Both are SIMD code in libjpeg-turbo, whose notes put the accurate
// one's cost at up to 15% of the compression's time.
//
// TurboJPEG writes into a buffer of ours, kept from one still to the next on a thread, and
// never reallocates it (it must hold tjBufSize bytes, the most any JPEG of that size takes).
constexpr int kFlags = TJFLAG_ACCURATEDCT | TJFLAG_NOREALLOC;

struct HandleDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleDeleter>;

// Where the EXIF block goes: after SOI and, when TurboJPEG wrote one, the JFIF segment (APP0),
// as exiftool places it when it adds EXIF to a JFIF file.
size_t ExifPosition(const unsigned char* jpeg, unsigned long size)
{
    size_t at = 2;  // after SOI
    if (size >= at + 4 && jpeg[at] == 0xFF && jpeg[at + 1] == 0xE0)
        at += 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    return at <= size ? at : 2;
}

}  // namespace

bool EncodeJpeg(const StillImage& image, int quality, ChromaSampling chroma, const StillText* text,
                std::vector<uint8_t>& out, std::string& error)
{
    out.clear();
    if (image.bitsPerSample != 8) {
        error = "JPEG holds 8 bits a sample, not " + std::to_string(image.bitsPerSample);
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > kMaxJpegSide || image.height > kMaxJpegSide) {
        error = "a JPEG holds from 1 to 65535 pixels each way, not " + std::to_string(image.width) + " x " +
                std::to_string(image.height);
        return false;
    }
    if (quality < 1 || quality > 100) {
        error = "JPEG's quality is 1 to 100, not " + std::to_string(quality);
        return false;
    }
    thread_local Handle handle(tjInitCompress());
    thread_local ScratchBuffer buffer;
    if (!handle) {
        error = "TurboJPEG could not be started";
        return false;
    }
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    const int subsampling = chroma == ChromaSampling::Half420 ? TJSAMP_420 : TJSAMP_444;
    const unsigned long bound = tjBufSize(width, height, subsampling);
    unsigned char* jpeg = bound == static_cast<unsigned long>(-1) ? nullptr : buffer.Reserve(bound);
    if (!jpeg) {
        error = "out of memory for the JPEG";
        return false;
    }
    unsigned long size = bound;
    if (tjCompress2(handle.get(), image.rows, width, 0, height, TJPF_RGB, &jpeg, &size, subsampling, quality,
                    kFlags) != 0) {
        error = std::string("TurboJPEG: ") + tjGetErrorStr2(handle.get());
        return false;
    }

    const std::vector<uint8_t> exif = text ? ExifSegment(*text) : std::vector<uint8_t>{};
    const size_t at = ExifPosition(jpeg, size);
    out.reserve(size + exif.size());
    out.insert(out.end(), jpeg, jpeg + at);
    out.insert(out.end(), exif.begin(), exif.end());
    out.insert(out.end(), jpeg + at, jpeg + size);
    return true;
}

}  // namespace stills
