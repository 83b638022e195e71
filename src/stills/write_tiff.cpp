#include "stills/write_tiff.h"

#include "stills/dib_to_rgb.h"
#include "stills/scratch_buffer.h"
#include "stills/still_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include <sys/uio.h>

namespace {

constexpr size_t kHeaderSize = 256;

// --- header -------------------------------------------------------------------------------

void Put16(uint8_t* at, uint16_t v)
{
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

enum FieldType : uint16_t { kAscii = 2, kShort = 3, kLong = 4, kRational = 5 };

// One 12-byte directory entry. A single SHORT fills the first two bytes of the value field;
// values that do not fit the field (three SHORTs, RATIONALs, text) are given by their offset.
void PutEntry(uint8_t* header, int index, uint16_t tag, FieldType type, uint32_t count,
              uint32_t valueOrOffset)
{
    uint8_t* e = header + 22 + 12 * index;
    Put16(e, tag);
    Put16(e + 2, type);
    Put32(e + 4, count);
    if (type == kShort && count == 1)
        Put16(e + 8, static_cast<uint16_t>(valueOrOffset));
    else
        Put32(e + 8, valueOrOffset);
}

// The fixed 256-byte header: byte order, one directory of 14 entries and its out-of-line
// values. Only the width, the height, the byte count and the bits of a sample (8 or 16,
// little-endian like the rest of the file) differ from file to file.
void BuildHeader(uint8_t* h, uint32_t width, uint32_t height, uint32_t byteCount, uint16_t bits = 8)
{
    std::memset(h, 0, kHeaderSize);
    h[0] = 'I';
    h[1] = 'I';
    Put16(h + 2, 42);
    Put32(h + 4, 20);   // offset of the directory
    Put16(h + 20, 14);  // entries in it
    int n = 0;
    PutEntry(h, n++, 254, kLong, 1, 1);         // NewSubfileType
    PutEntry(h, n++, 256, kLong, 1, width);     // ImageWidth
    PutEntry(h, n++, 257, kLong, 1, height);    // ImageLength
    PutEntry(h, n++, 258, kShort, 3, 222);      // BitsPerSample
    PutEntry(h, n++, 259, kShort, 1, 1);        // Compression: none
    PutEntry(h, n++, 262, kShort, 1, 2);        // PhotometricInterpretation: RGB
    PutEntry(h, n++, 273, kLong, 1, kHeaderSize);  // StripOffsets
    PutEntry(h, n++, 277, kLong, 1, 3);         // SamplesPerPixel
    PutEntry(h, n++, 278, kLong, 1, height);    // RowsPerStrip
    PutEntry(h, n++, 279, kLong, 1, byteCount); // StripByteCounts
    PutEntry(h, n++, 282, kRational, 1, 194);   // XResolution
    PutEntry(h, n++, 283, kRational, 1, 202);   // YResolution
    PutEntry(h, n++, 296, kShort, 1, 2);        // ResolutionUnit: inch
    PutEntry(h, n++, 305, kAscii, 12, 210);     // Software
    // 190 - 193: no next directory (zero).
    Put32(h + 194, 200);
    Put32(h + 198, 1);
    Put32(h + 202, 200);
    Put32(h + 206, 1);
    std::memcpy(h + 210, "Stillcutter", 12);  // with its NUL
    Put16(h + 222, bits);
    Put16(h + 224, bits);
    Put16(h + 226, bits);
}

// --- buffers --------------------------------------------------------------------------------

// The pixels reach the file in pieces of about half a megabyte. One write(2) of a whole frame of
// several megabytes measured several times slower on these machines (at random, run to run)
// than the same bytes in pieces: the page cache that one big write fills comes in large folios
// of memory fresh to the machine. Pieces from 256 KB to 1 MB measured fastest and steadiest.
// WriteTiff converts each piece of whole rows right before it writes it; files up to
// kOneWriteBytes go in one write.
constexpr size_t kPieceBytes = 512 * 1024;
constexpr size_t kOneWriteBytes = 512 * 1024;
// WriteTiffRgb writes the rows as they are, in pieces of kRgbPieceBytes, the first one after
// the header in the same call. (Pieces that start at multiples of their size in the file
// measured no faster on average, and at times much slower for 1080p frames.)
constexpr size_t kRgbPieceBytes = 512 * 1024;

// The byte count of the pixels of a still of width x height, `pixelBytes` a pixel, or nothing
// when the frame does not fit the layout (16-bit sizes, a 32-bit byte count).
std::optional<uint32_t> PixelBytes(uint32_t width, uint32_t height, uint32_t pixelBytes = 3)
{
    if (width > 0xFFFFu || height > 0xFFFFu)
        return std::nullopt;
    const uint64_t bytes = uint64_t{pixelBytes} * width * height;
    if (bytes > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return static_cast<uint32_t>(bytes);
}

// Converts and writes the header and all rows, piece by piece.
bool WriteHeaderAndRows(stills::StillSink& sink, uint8_t* block, uint32_t rowsPerPiece, uint32_t width,
                        uint32_t height, const uint8_t* bits)
{
    const size_t rowBytes = size_t{width} * 3u;
    size_t lead = kHeaderSize;  // the first piece starts with the header
    uint32_t row = 0;
    do {
        const uint32_t rows = std::min(rowsPerPiece, height - row);
        if (rowBytes > 0 && rows > 0)
            DibToRgbRows(bits, width, height, row, rows, block + lead);
        if (!sink.Write(block, lead + rows * rowBytes))
            return false;
        lead = 0;
        row += rows;
    } while (row < height);
    return true;
}

}  // namespace

bool WriteTiff(const char* path, uint32_t width, uint32_t height, const uint8_t* bits)
{
    const std::optional<uint32_t> pixelBytes = PixelBytes(width, height);
    if (!pixelBytes)
        return false;
    const size_t rowBytes = size_t{width} * 3u;
    const bool oneWrite = kHeaderSize + *pixelBytes <= kOneWriteBytes || rowBytes == 0;
    const uint32_t rowsPerPiece =
        oneWrite ? height : std::max<uint32_t>(1, static_cast<uint32_t>(kPieceBytes / rowBytes));

    // The header and one piece, kept per thread from file to file.
    thread_local stills::ScratchBuffer buffer;
    uint8_t* block = buffer.Reserve(kHeaderSize + size_t{rowsPerPiece} * rowBytes);
    if (!block)
        return false;
    BuildHeader(block, width, height, *pixelBytes);
    const uint64_t fileBytes = kHeaderSize + uint64_t{*pixelBytes};
    return stills::WriteStillFile(path, fileBytes, [&](stills::StillSink& sink) {
        return WriteHeaderAndRows(sink, block, rowsPerPiece, width, height, bits);
    });
}

namespace {

// Rows already in the file's order, 8 or 16 bits a sample, go out as they are.
bool WriteTopDownRows(const char* path, uint32_t width, uint32_t height, const uint8_t* rows, uint16_t bits)
{
    const std::optional<uint32_t> pixelBytes = PixelBytes(width, height, 3u * bits / 8u);
    if (!pixelBytes)
        return false;
    uint8_t header[kHeaderSize];
    BuildHeader(header, width, height, *pixelBytes, bits);
    const uint64_t fileBytes = kHeaderSize + uint64_t{*pixelBytes};
    return stills::WriteStillFile(path, fileBytes, [&](stills::StillSink& sink) {
        // The header goes with the first piece of the rows, in one writev(2).
        const uint8_t* at = rows;
        size_t left = *pixelBytes;
        size_t piece = std::min(left, kRgbPieceBytes);
        iovec first[2] = {{header, kHeaderSize}, {const_cast<uint8_t*>(at), piece}};
        if (!sink.Write(first, 2))
            return false;
        for (at += piece, left -= piece; left > 0; at += piece, left -= piece) {
            piece = std::min(left, kRgbPieceBytes);
            if (!sink.Write(at, piece))
                return false;
        }
        return true;
    });
}

}  // namespace

bool WriteTiffRgb(const char* path, uint32_t width, uint32_t height, const uint8_t* rgbTopDown)
{
    return WriteTopDownRows(path, width, height, rgbTopDown, 8);
}

bool WriteTiffRgb48(const char* path, uint32_t width, uint32_t height, const uint8_t* rgb48TopDown)
{
    return WriteTopDownRows(path, width, height, rgb48TopDown, 16);
}
