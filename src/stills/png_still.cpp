#include "stills/png_still.h"

#include "stills/icc_profile.h"
#include "stills/png_row_filter.h"
#include "stills/scratch_buffer.h"
#include "stills/run_deflate.h"
#include "stills/zlib_stream.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace stills {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// PNG's limit on the width and the height, and on a chunk's length.
constexpr uint32_t kMaxPngValue = 0x7FFFFFFFu;
// The image data goes in IDAT chunks of this size (the last one shorter): any reader can hold
// one whole, and the 12 bytes each adds are nothing beside it.
constexpr size_t kIdatBytes = 256 * 1024;

void Append32BigEndian(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// One chunk: length, type, data and the CRC of type and data. The data is given in pieces,
// so that a chunk is built without a copy of its parts.
void AppendChunk(std::vector<uint8_t>& out, const char (&type)[5], std::initializer_list<std::string_view> pieces)
{
    size_t length = 0;
    for (std::string_view piece : pieces)
        length += piece.size();
    Append32BigEndian(out, static_cast<uint32_t>(length));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    for (std::string_view piece : pieces) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
        out.insert(out.end(), bytes, bytes + piece.size());
    }
    Append32BigEndian(out, libdeflate_crc32(0, out.data() + typeAt, 4 + length));
}

std::string_view Bytes(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

// Printable ASCII and line feeds: text that a tEXt chunk holds as it is (its Latin-1 and
// UTF-8 agree there).
bool IsPlainText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); });
}

// A text chunk under `keyword`. Plain text goes in a tEXt chunk (keyword, NUL, text), which
// every reader shows: ImageMagick 6 (identify -verbose) lists tEXt and zTXt chunks among the
// image's properties but skips iTXt ones. Any other text is UTF-8, which only iTXt declares
// (tEXt is Latin-1: exiftool would show the UTF-8 bytes of "é" as two Latin-1 letters): an
// iTXt chunk, keyword, NUL, compression flag and method (none), an empty language tag and
// translated keyword (each ended by a NUL), then the UTF-8 text.
void AppendText(std::vector<uint8_t>& out, std::string_view keyword, const std::string& text)
{
    if (text.empty())
        return;
    using namespace std::string_view_literals;
    if (IsPlainText(text))
        AppendChunk(out, "tEXt", {keyword, "\0"sv, text});
    else
        AppendChunk(out, "iTXt", {keyword, "\0\0\0\0\0"sv, text});
}

// The rows filtered, each led by its filter type: what the zlib stream holds. 16-bit samples
// are turned big-endian, a row at a time, before they are filtered.
bool FilterRows(const StillImage& image, uint8_t* filtered)
{
    const size_t rowBytes = image.RowBytes();
    const int bytesPerPixel = image.bitsPerSample == 16 ? 6 : 3;
    thread_local ScratchBuffer scratchBuffer;
    // Three candidates, a row of zeros above the first row and, for 16 bits, two rows turned.
    uint8_t* scratch = scratchBuffer.Reserve(rowBytes * (image.bitsPerSample == 16 ? 6 : 4));
    if (!scratch)
        return false;
    uint8_t* zeros = scratch + 3 * rowBytes;
    std::memset(zeros, 0, rowBytes);
    uint8_t* turned = zeros + rowBytes;  // 16 bits: rows y and y - 1, alternately

    const uint8_t* above = zeros;
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.rows + y * rowBytes;
        if (image.bitsPerSample == 16) {
            uint8_t* bigEndian = turned + (y & 1u) * rowBytes;
            for (size_t i = 0; i < rowBytes; i += 2) {
                bigEndian[i] = row[i + 1];
                bigEndian[i + 1] = row[i];
            }
            row = bigEndian;
        }
        FilterPngRow(row, above, rowBytes, bytesPerPixel, filtered + y * (rowBytes + 1), scratch);
        above = row;
    }
    return true;
}

// The colour of a described still: cICP (ITU-T H.273's code points: primaries, transfer,
// matrix 0 for RGB, full range), which PNG readers of HDR take, and iCCP (the profile's name,
// NUL, compression method 0, the ICC profile as a zlib stream) for every colour-managed reader
// before them. Both must come before the image data.
bool AppendColour(std::vector<uint8_t>& out, const StillColour& colour)
{
    const uint8_t cicp[4] = {static_cast<uint8_t>(colour.primaries), static_cast<uint8_t>(colour.transfer), 0, 1};
    AppendChunk(out, "cICP", {Bytes(cicp, sizeof cicp)});
    const std::vector<uint8_t>& icc = IccProfileOf(colour);
    thread_local ScratchBuffer profileBuffer;
    const std::span<const uint8_t> profile = CompressZlib(icc, 12, profileBuffer);
    if (profile.empty())
        return false;
    using namespace std::string_view_literals;
    AppendChunk(out, "iCCP", {IccProfileName(colour), "\0\0"sv, Bytes(profile.data(), profile.size())});
    return true;
}

}  // namespace

bool EncodePng(const StillImage& image, const StillText* text, std::vector<uint8_t>& out, std::string& error,
               int compressionLevel)
{
    out.clear();
    if (image.width == 0 || image.height == 0 || image.width > kMaxPngValue || image.height > kMaxPngValue) {
        error = "a PNG holds from 1 to 2147483647 pixels each way, not " + std::to_string(image.width) + " x " +
                std::to_string(image.height);
        return false;
    }
    const size_t filteredRowBytes = image.RowBytes() + 1;
    const bool fits = image.height <= SIZE_MAX / filteredRowBytes;
    const size_t filteredBytes = fits ? filteredRowBytes * image.height : 0;
    thread_local ScratchBuffer filteredBuffer;
    thread_local ScratchBuffer streamBuffer;
    uint8_t* filtered = fits ? filteredBuffer.Reserve(filteredBytes) : nullptr;
    if (!filtered || !FilterRows(image, filtered)) {
        error = "out of memory for the PNG's rows";
        return false;
    }
    std::span<const uint8_t> stream;
    if (compressionLevel == kPngRuns) {
        thread_local ScratchBuffer searchedBuffer;
        stream = CompressImageRows({filtered, filteredBytes}, image.bitsPerSample, 1, streamBuffer, searchedBuffer);
    } else {
        stream = CompressZlib({filtered, filteredBytes}, compressionLevel, streamBuffer);
    }
    if (stream.empty()) {
        error = "the PNG's image data could not be compressed";
        return false;
    }

    // The signature, the chunks' 12 bytes each, IHDR's and the text chunks' fields, the text, the data.
    out.reserve(sizeof kSignature + 12 * (stream.size() / kIdatBytes + 5) + 13 + 2 * 16 +
                (text ? text->description.size() + text->software.size() : 0) + stream.size());
    out.insert(out.end(), std::begin(kSignature), std::end(kSignature));
    uint8_t header[13] = {};
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<uint8_t>(image.width >> (24 - 8 * i));
        header[4 + i] = static_cast<uint8_t>(image.height >> (24 - 8 * i));
    }
    header[8] = static_cast<uint8_t>(image.bitsPerSample);
    header[9] = 2;  // colour type: RGB; compression, filter method and interlace stay 0
    AppendChunk(out, "IHDR", {Bytes(header, sizeof header)});
    if (image.colour.Described() && !AppendColour(out, image.colour)) {
        error = "out of memory for the PNG's colour profile";
        return false;
    }
    if (text) {
        AppendText(out, "Description", text->description);
        AppendText(out, "Software", text->software);
    }
    for (size_t at = 0; at < stream.size(); at += kIdatBytes)
        AppendChunk(out, "IDAT", {Bytes(stream.data() + at, std::min(kIdatBytes, stream.size() - at))});
    AppendChunk(out, "IEND", {});
    return true;
}

}  // namespace stills
