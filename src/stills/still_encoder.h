// A still encoded into memory, for the formats whose file is made before it is written (every
// format but the uncompressed TIFF, whose rows go to the file as they are). Plain C++.
#pragma once

#include "stills/still_format.h"
#include "stills/still_image.h"

#include <string>
#include <vector>

namespace stills {

// Encodes `image` in `settings.format` (its quality and chroma where they apply) into `out`
// (replaced), with `text` written into it when given and not empty, and `image.colour`'s
// description where it is described (TIFF, Deflate TIFF and PNG; JPEG, of 8 bits, takes no
// kept HDR still). False with `error` set when
// the format cannot hold the picture (16 bits in JPEG, a size beyond the format's), `image`
// has no rows, or the encoder fails; `out` is then unspecified. Up to `threads` threads share
// the work where a format splits it (the Deflate TIFF's strips): 1 where many stills are
// encoded at once, more for a single still.
bool EncodeStill(const StillImage& image, const StillSettings& settings, const StillText* text,
                 std::vector<uint8_t>& out, std::string& error, int threads = 1);

}  // namespace stills
