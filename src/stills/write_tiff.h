// The TIFF still writer: one frame as an uncompressed 24-bit RGB TIFF file with a fixed
// 256-byte header and one strip, or as a 48-bit one (16 bits a sample) in the same layout.
// Plain C++.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the frame `bits` (24-bit B,G,R rows, bottom row first, DIB stride apart, at least
// height x stride bytes) to `path`, replacing a file of that name. The file is written under a
// temporary name in the same folder (".stillcutter-PID-N.part") and renamed onto `path` once
// complete, so `path` never names a part of a still, even if the process dies; the first write
// into a folder removes the temporary files that dead runs left there. Returns true only when
// the whole file reached the file system, was closed and took its name; on any failure the
// temporary file is removed, an older file of that name stays whole, and false is returned.
// What is not a regular file (a device, a pipe, a symbolic link) is written in place and never
// removed (see stills/still_file.h). Frames wider or taller than 65,535 pixels, or whose
// 3 x width x height leaves 32 bits, are refused: false, nothing written.
bool WriteTiff(const char* path, uint32_t width, uint32_t height, const uint8_t* bits);

// The same file from pixels already in the file's order: `rgbTopDown` holds height rows, top
// row first, of width pixels R,G,B each, with no padding (3 x width x height bytes), and goes
// out as it is, with no copy: the header and the first rows in one writev(2), the rest in
// pieces of half a megabyte. Result, failures and refusals as for WriteTiff; for the same
// frame both write the same bytes.
bool WriteTiffRgb(const char* path, uint32_t width, uint32_t height, const uint8_t* rgbTopDown);

// The 48-bit still: `rgb48TopDown` holds height rows, top row first, of width pixels of three
// 16-bit samples R,G,B each, little-endian, with no padding (6 x width x height bytes). The
// file is WriteTiffRgb's with BitsPerSample 16,16,16 and a byte count of 6 x width x height;
// every other byte of the header is the same. Refused when the byte count leaves 32 bits.
bool WriteTiffRgb48(const char* path, uint32_t width, uint32_t height, const uint8_t* rgb48TopDown);

// Size of the file WriteTiff writes: 256 + 3 x width x height; of WriteTiffRgb48's (16 bits a
// sample): 256 + 6 x width x height.
inline constexpr uint64_t TiffFileSize(uint32_t width, uint32_t height, int bitsPerSample = 8)
{
    return 256u + 3ull * static_cast<uint64_t>(bitsPerSample / 8) * width * height;
}
