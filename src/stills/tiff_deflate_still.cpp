#include "stills/tiff_deflate_still.h"

#include "stills/icc_profile.h"
#include "stills/scratch_buffer.h"
#include "stills/tiff_directory.h"
#include "stills/tiff_predictor.h"
#include "stills/run_deflate.h"
#include "stills/zlib_stream.h"

#include <algorithm>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

namespace stills {

namespace {

constexpr size_t kHeaderBytes = 8;
constexpr uint64_t kMaxFileBytes = std::numeric_limits<uint32_t>::max();

// The compressed strips of a range, one after the other, and the size of each.
struct CompressedStrips {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> sizes;
    bool ok = true;
};

// Predicts and compresses strips [first, end) of `image`, appending them to `into`.
void CompressStripsOrThrow(const StillImage& image, uint32_t first, uint32_t end, CompressedStrips& into)
{
    const size_t rowBytes = image.RowBytes();
    const uint64_t rows = std::min<uint64_t>(uint64_t{end} * kTiffDeflateRowsPerStrip, image.height) -
                          uint64_t{first} * kTiffDeflateRowsPerStrip;
    into.bytes.reserve(into.bytes.size() + rows * rowBytes / 2);  // what most pictures take
    thread_local ScratchBuffer predictedBuffer;
    thread_local ScratchBuffer streamBuffer;
    thread_local ScratchBuffer searchedBuffer;
    uint8_t* predicted = predictedBuffer.Reserve(rowBytes * kTiffDeflateRowsPerStrip);
    if (!predicted) {
        into.ok = false;
        return;
    }
    for (uint32_t strip = first; strip < end; ++strip) {
        const uint32_t row = strip * kTiffDeflateRowsPerStrip;
        const uint32_t rows = std::min(kTiffDeflateRowsPerStrip, image.height - row);
        PredictHorizontally(image.rows + row * rowBytes, image.width, rows, image.bitsPerSample, predicted);
        const std::span<const uint8_t> stream =
            CompressImageRows({predicted, rows * rowBytes}, image.bitsPerSample, kTiffDeflateLevel, streamBuffer,
                              searchedBuffer);
        if (stream.empty() || stream.size() > kMaxFileBytes) {
            into.ok = false;
            return;
        }
        into.bytes.insert(into.bytes.end(), stream.begin(), stream.end());
        into.sizes.push_back(static_cast<uint32_t>(stream.size()));
    }
}

// The same on any thread: running out of memory is reported in `into`, never thrown.
void CompressStrips(const StillImage& image, uint32_t first, uint32_t end, CompressedStrips& into)
{
    try {
        CompressStripsOrThrow(image, first, end, into);
    } catch (const std::bad_alloc&) {
        into.ok = false;
    }
}

// The strips, shared among up to `threads` threads in ranges of consecutive strips: the
// first range goes straight into `out` on the calling thread, each other one into a part of
// its own, appended after. A thread that cannot be started leaves its range to the caller.
bool CompressAllStrips(const StillImage& image, uint32_t strips, int threads, std::vector<uint8_t>& out,
                       std::vector<uint32_t>& sizes)
{
    const uint32_t ranges = std::clamp<uint32_t>(static_cast<uint32_t>(std::max(threads, 1)), 1, strips);
    const auto rangeStart = [&](uint32_t range) {
        return static_cast<uint32_t>(uint64_t{strips} * range / ranges);
    };
    std::vector<CompressedStrips> parts(ranges);
    parts[0].bytes = std::move(out);
    std::vector<bool> started(ranges, false);
    {
        std::vector<std::jthread> workers;
        for (uint32_t range = 1; range < ranges; ++range) {
            try {
                workers.emplace_back(CompressStrips, std::cref(image), rangeStart(range), rangeStart(range + 1),
                                     std::ref(parts[range]));
                started[range] = true;
            } catch (const std::system_error&) {
            }
        }
        CompressStrips(image, rangeStart(0), rangeStart(1), parts[0]);
        for (uint32_t range = 1; range < ranges; ++range)
            if (!started[range])
                CompressStrips(image, rangeStart(range), rangeStart(range + 1), parts[range]);
    }  // the workers are joined here
    out = std::move(parts[0].bytes);
    sizes = std::move(parts[0].sizes);
    bool ok = parts[0].ok;
    for (uint32_t range = 1; range < ranges; ++range) {
        ok = ok && parts[range].ok;
        out.insert(out.end(), parts[range].bytes.begin(), parts[range].bytes.end());
        sizes.insert(sizes.end(), parts[range].sizes.begin(), parts[range].sizes.end());
    }
    return ok;
}

TiffDirectory Directory(const StillImage& image, const StillText* text, std::span<const uint32_t> offsets,
                        std::span<const uint32_t> sizes)
{
    const auto bits = static_cast<uint16_t>(image.bitsPerSample);
    const uint16_t bitsPerSample[] = {bits, bits, bits};
    TiffDirectory directory;
    directory.Long(256, image.width);
    directory.Long(257, image.height);
    directory.Shorts(258, bitsPerSample);
    directory.Short(259, 8);  // Compression: Adobe Deflate
    directory.Short(262, 2);  // PhotometricInterpretation: RGB
    if (text && !text->description.empty())
        directory.Ascii(270, text->description);
    directory.Longs(273, offsets);
    directory.Short(277, 3);  // SamplesPerPixel
    directory.Long(278, std::min(kTiffDeflateRowsPerStrip, image.height));
    directory.Longs(279, sizes);
    directory.Rational(282, 200, 1);
    directory.Rational(283, 200, 1);
    directory.Short(284, 1);  // PlanarConfiguration: R,G,B together
    directory.Short(296, 2);  // ResolutionUnit: inch
    directory.Ascii(305, text && !text->software.empty() ? std::string_view(text->software) : "Stillcutter");
    directory.Short(317, 2);  // Predictor: horizontal differencing
    if (const std::vector<uint8_t>& icc = IccProfileOf(image.colour); !icc.empty())
        directory.Undefined(34675, icc);  // InterColorProfile
    return directory;
}

}  // namespace

bool EncodeTiffDeflate(const StillImage& image, const StillText* text, std::vector<uint8_t>& out,
                       std::string& error, int threads)
{
    out.clear();
    if (image.width == 0 || image.height == 0) {
        error = "a TIFF still needs at least one pixel, not " + std::to_string(image.width) + " x " +
                std::to_string(image.height);
        return false;
    }
    const uint32_t strips = (image.height - 1) / kTiffDeflateRowsPerStrip + 1;
    out = {'I', 'I', 42, 0, 0, 0, 0, 0};  // the directory's offset is filled in below
    std::vector<uint32_t> sizes;
    if (!CompressAllStrips(image, strips, threads, out, sizes)) {
        error = "out of memory for the TIFF's strips";
        return false;
    }
    std::vector<uint32_t> offsets(strips);
    uint64_t at = kHeaderBytes;
    for (uint32_t strip = 0; strip < strips; ++strip) {
        offsets[strip] = static_cast<uint32_t>(std::min(at, kMaxFileBytes));
        at += sizes[strip];
    }
    at += at & 1u;  // the directory starts on a word boundary
    const TiffDirectory directory = Directory(image, text, offsets, sizes);
    if (at + directory.Size() > kMaxFileBytes) {
        error = "the Deflate TIFF would pass 4 GiB, beyond its 32-bit offsets";
        return false;
    }
    out.resize(at, 0);
    for (int i = 0; i < 4; ++i)
        out[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(at >> (8 * i));
    directory.AppendTo(out, static_cast<uint32_t>(at));
    return true;
}

}  // namespace stills
