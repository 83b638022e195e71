// The PNG writer: RGB of 8 or 16 bits a sample, the image data one zlib stream made by
// libdeflate, the still's text in iTXt chunks. Plain C++.
#pragma once

#include "stills/still_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stills {

// The compression level of the image data, on libdeflate's scale (1 to 12). Each row takes the
// filter of smallest sum (png_row_filter.h). Bytes of the image data of four 1920x1080 frames
// each of testsrc2, mandelbrot, a gradient under strong grain and a blurred mandelbrot under
// fine grain, all through 4:2:0 (8 bits) or 10-bit 4:2:0 (16 bits), against the whole files
// of `ffmpeg -c:v png` (zlib's level 6, no filter) of the same frames:
//                8 bits                          16 bits
//   ffmpeg       36,154,070                      103,498,137
//   level 1      28,412,570 (0.786; worst 1.048)  84,664,822 (0.818; worst 1.015)
//   level 2      27,459,337 (0.760; worst 1.006)  84,005,611 (0.812; worst 1.000)
//   level 3      27,246,933 (0.754; worst 1.004)  83,294,783 (0.805; worst 1.000)
//   level 4      27,132,454 (0.750)               83,102,426 (0.803)
//   level 6      26,592,705 (0.736)               82,104,306 (0.793)
// ("worst": the largest ratio of one kind of picture, the grainy gradient each time.) Level 2
// is a greedy parse with a short search: within 1% of level 3's size and faster; the lazy
// parse of levels 5 and up gains 2 to 3% for about twice the time. The filter mattered more
// than the level: Paeth on every row gave 31,641,455 bytes at level 2 (8 bits), but 1.28
// times ffmpeg's on the grainy gradient, whose rows pack best unfiltered; the choice among
// all five filters gave 27,708,633.
inline constexpr int kPngCompressionLevel = 2;

// Encodes `image` as a PNG into `out` (replaced): signature, IHDR (RGB, 8 or 16 bits, not
// interlaced), an iTXt chunk "Description" and one "Software" for the members of `text` that
// are not empty (UTF-8, uncompressed, no language), the image data in IDAT chunks, IEND.
// False with `error` set for a picture PNG cannot hold (no pixels, wider or taller than
// 2^31 - 1) or when memory runs out.
bool EncodePng(const StillImage& image, const StillText* text, std::vector<uint8_t>& out, std::string& error,
               int compressionLevel = kPngCompressionLevel);

}  // namespace stills
