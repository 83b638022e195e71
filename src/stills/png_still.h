// The PNG writer: RGB of 8 or 16 bits a sample, the image data one zlib stream made by
// libdeflate, the still's text in tEXt or iTXt chunks. Plain C++.
#pragma once

#include "stills/still_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stills {

// The compression level of the image data, on libdeflate's scale (1 to 12), or kPngRuns. Each row takes the
// filter of smallest sum (png_row_filter.h). Bytes of the image data of four 1920x1080 frames
// each of testsrc2, mandelbrot, a gradient under strong grain and a blurred mandelbrot under
// fine grain, all through 4:2:0 (8 bits) or 10-bit 4:2:0 (16 bits), against the whole files
// of `ffmpeg -c:v png` (zlib's level 6, no filter) of the same frames:
//                8 bits                           16 bits
//   ffmpeg       36,154,070                       103,498,137
//   level 1      28,412,570 (0.786; worst 1.048)   84,664,822 (0.818; worst 1.015)
//   level 2      27,459,337 (0.760; worst 1.006)   84,005,611 (0.812; worst 1.000)
//   level 3      27,246,933 (0.754; worst 1.004)   83,294,783 (0.805; worst 1.000)
//   level 4      27,132,454 (0.750)                83,102,426 (0.803)
//   level 6      26,592,705 (0.736)                82,104,306 (0.793)
// ("worst": the largest ratio of one kind of picture, the grainy gradient each time; one
// frame of it alone took 1.097 times ffmpeg's bytes at level 1.) The filter mattered more
// than the level: Paeth on every row gave 31,641,455 bytes at level 2 (8 bits), but 1.28
// times ffmpeg's on the grainy gradient, whose rows pack best unfiltered; the choice among
// all five filters gave 27,708,633, without Average 27,459,337.
// Speed decided the level: zlib is quick on smooth pictures, and libdeflate's greedy parse
// (levels 2 to 4) leaves little room there. Instructions counted (callgrind) to encode one
// frame, libavcodec's PNG encoder (what ffmpeg runs) against ours at levels 1 / 2 / 3:
// testsrc2 386M against 134M / 219M / 219M, mandelbrot 522M against 193M / 310M / 322M, the
// grainy gradient 1,088M against 279M / 410M / 414M, the blurred mandelbrot 1,114M against
// 323M / 541M / 570M, mandelbrot at 16 bits 1,745M against 574M / 926M / 950M: level 1 takes
// 2.7 to 3.9 times fewer, level 2 1.7 to 2.7 (the row filters take 44M of an 8-bit frame's).
// Level 1 it is, its bytes 0.79 of ffmpeg's over all four kinds. (Timed once on a shared
// machine, level 1 was the quickest on all but testsrc2, whose flat areas level 2 took in
// 65 to 83% of level 1's time for all its more instructions: bench/still_encoders.cpp.)
// Runs, level 0 here (run_deflate.h), came after: on ten filtered 1080p stills of decoded
// video (testsrc2 through MPEG-4) it packed 726 kB a still in 13.5 ms against level 1's 834 kB
// in 19.6 ms.
// Where runs leave much, level 1 is tried too (CompressImageRows). Against libavcodec's PNG
// encoder on the four kinds (bench/still_encoders.cpp, CPU time a frame): testsrc2 3.3 times
// faster at 0.92 of its bytes, mandelbrot 3.0 times at 1.00, the grain 4.4 times at 1.09, the
// 16-bit mandelbrot 1.9 times at 0.85.
inline constexpr int kPngRuns = 0;
inline constexpr int kPngCompressionLevel = kPngRuns;

// Encodes `image` as a PNG into `out` (replaced): signature, IHDR (RGB, 8 or 16 bits, not
// interlaced), cICP and iCCP (the ICC profile, icc_profile.h) when `image.colour` is
// described, a text chunk "Description" and one "Software" for the members of `text` that
// are not empty (tEXt when the text is printable ASCII, else iTXt: UTF-8, uncompressed, no
// language), the image data in IDAT chunks, IEND.
// False with `error` set for a picture PNG cannot hold (no pixels, wider or taller than
// 2^31 - 1) or when memory runs out.
bool EncodePng(const StillImage& image, const StillText* text, std::vector<uint8_t>& out, std::string& error,
               int compressionLevel = kPngCompressionLevel);

}  // namespace stills
