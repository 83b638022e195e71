// The Deflate TIFF writer: RGB of 8 or 16 bits a sample in strips, each strip one zlib stream
// of rows run through the horizontal predictor. Plain C++.
#pragma once

#include "stills/still_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stills {

// Rows a strip. Each strip is deflated on its own, so a strip's stream starts without the
// rows before it: bytes of four 1920x1080 frames of each of four kinds of picture (see
// png_still.h) at level 2, by rows a strip:
//             4           8           16          32          64          128         1080
//   8 bits    33,369,243  33,020,652  32,758,236  32,615,947  32,549,187  32,508,073  32,461,497
//   16 bits   83,706,778  83,014,207  82,658,840  82,470,186  82,362,830  82,309,952  82,255,592
// 32 rows cost 0.5% (8 bits) and 0.3% (16 bits) over one strip for the whole frame, and keep
// 34 strips in a 1080-row frame, enough to share among several threads evenly; a strip of 180
// or 360 KB is also what a reader holds at a time.
inline constexpr uint32_t kTiffDeflateRowsPerStrip = 32;

// The compression level (libdeflate's scale): level 2, a short greedy parse. At 32 rows a
// strip, level 1 gave 33,069,693 bytes (8 bits) and 83,175,246 (16 bits), level 2 32,615,947
// and 82,470,186, level 3 32,357,289 and 82,005,779, level 6 31,369,374 and 80,805,867. (PNG
// takes level 1 for speed against ffmpeg's PNG, see png_still.h; this format has no such
// bound, and its fixed predictor leaves it larger than the PNG already.)
inline constexpr int kTiffDeflateLevel = 2;

// Encodes `image` as a little-endian TIFF into `out` (replaced): the header, the strips, and
// one directory after them: ImageWidth, ImageLength, BitsPerSample, Compression 8 (Adobe
// Deflate), PhotometricInterpretation RGB, ImageDescription from `text` when given and not
// empty, StripOffsets, SamplesPerPixel 3, RowsPerStrip, StripByteCounts, X and YResolution
// 200 a inch, PlanarConfiguration 1, ResolutionUnit, Software (from `text`, else
// "Stillcutter"), Predictor 2, and InterColorProfile (the ICC profile of `image.colour`) when
// that is described. Up to `threads` threads compress the strips (the calling thread
// among them): one where many stills are encoded at once, more for a single still. False
// with `error` set for a picture without pixels, a file that would pass 4 GiB (TIFF's 32-bit
// offsets) or when memory runs out.
bool EncodeTiffDeflate(const StillImage& image, const StillText* text, std::vector<uint8_t>& out,
                       std::string& error, int threads = 1);

}  // namespace stills
